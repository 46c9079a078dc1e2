# Cross-building the 32-bit Windows program (i686) on Linux.
#
# The show's pixels are defined by IEEE single-precision steps, which the x87
# unit does not take (it rounds to its own 80-bit registers): -msse2
# -mfpmath=sse does every float and double step in SSE registers, as on
# x86-64, and the SSE2 paths build as they are. 32-bit Windows promises
# only 4-byte stack alignment (to a thread's entry point, a window procedure,
# main), while GCC assumes 16: -mincoming-stack-boundary=2 makes every
# function that keeps a vector on the stack align its own frame, so no SSE
# instruction with a stack operand can fault. Its heap, too, gives blocks
# aligned to 8 bytes only (the C library's malloc), while GCC takes new to
# give 16: -faligned-new=8 makes every type aligned to more than 8 (the
# scene's four-lane copies, read by SSE arithmetic straight from memory,
# which faults off 16) come from the aligned allocation.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QS_MINGW_PREFIX i686-w64-mingw32)
set(QS_WINDOWS_ARCH_FLAGS "-msse2 -mfpmath=sse -mincoming-stack-boundary=2")
include(${CMAKE_CURRENT_LIST_DIR}/WindowsToolchain.cmake)
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_CXX_FLAGS_INIT} -faligned-new=8")
