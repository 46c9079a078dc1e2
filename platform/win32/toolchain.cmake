# Cross-building the 64-bit Windows program (x86-64) on Linux.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QS_MINGW_PREFIX x86_64-w64-mingw32)
set(QS_WINDOWS_ARCH_FLAGS "")
include(${CMAKE_CURRENT_LIST_DIR}/WindowsToolchain.cmake)
