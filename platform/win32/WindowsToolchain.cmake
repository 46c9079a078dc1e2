# What both Windows toolchain files share: Debian's mingw-w64 with the POSIX
# thread model (which std::thread needs), everything linked statically so the
# .exe needs nothing beside it but Windows' own DLLs, and no link time stamp
# in the file, so the same tree gives the same bytes. QS_MINGW_PREFIX names
# the target (x86_64-w64-mingw32 or i686-w64-mingw32).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${QS_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QS_MINGW_PREFIX}-g++-posix)
set(CMAKE_ASM_COMPILER ${QS_MINGW_PREFIX}-gcc-posix)
set(CMAKE_RC_COMPILER ${QS_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QS_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -s -Wl,--no-insert-timestamp")
# GCC for Windows may move 32-byte AVX values to and from stack slots with
# instructions that demand 32-byte alignment without aligning those slots;
# the assembler turns every aligned vector move into its unaligned twin,
# which is as fast on aligned data and never faults.
set(QS_WINDOWS_FLAGS "-Wa,-muse-unaligned-vector-move ${QS_WINDOWS_ARCH_FLAGS}")
set(CMAKE_C_FLAGS_INIT "${QS_WINDOWS_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${QS_WINDOWS_FLAGS}")
