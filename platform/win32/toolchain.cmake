# Cross-building the Windows program on Linux with Debian's mingw-w64 (the
# POSIX thread model, which std::thread needs). Everything is linked
# statically, so the .exe needs nothing beside it but Windows' own DLLs.
# QS_WINDOWS_ARCH picks the target: x86_64 (the default) or i686.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT QS_WINDOWS_ARCH)
  set(QS_WINDOWS_ARCH x86_64)
endif()
set(CMAKE_SYSTEM_PROCESSOR ${QS_WINDOWS_ARCH})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QS_WINDOWS_ARCH)
set(QS_MINGW_PREFIX ${QS_WINDOWS_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${QS_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QS_MINGW_PREFIX}-g++-posix)
set(CMAKE_ASM_COMPILER ${QS_MINGW_PREFIX}-gcc-posix)
set(CMAKE_RC_COMPILER ${QS_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QS_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -s")
# GCC for Windows keeps the stack 16-byte aligned but may still move 32-byte
# AVX values to and from stack slots with instructions that demand 32-byte
# alignment; the assembler turns every aligned vector move into its unaligned
# twin, which is as fast on aligned data and never faults.
set(qs_flags "-Wa,-muse-unaligned-vector-move")
# 32-bit x86 has no SSE2 by default; the frames need SSE2 arithmetic (not
# the x87's wider registers) to be the same as everywhere else.
if(QS_WINDOWS_ARCH STREQUAL i686)
  string(APPEND qs_flags " -msse2 -mfpmath=sse")
endif()
set(CMAKE_C_FLAGS_INIT "${qs_flags}")
set(CMAKE_CXX_FLAGS_INIT "${qs_flags}")
