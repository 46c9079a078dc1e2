// Exit statuses of the program.
#pragma once

constexpr int ExitOk = 0;
constexpr int ExitPlatformFailed = 1;   // the window, renderer or audio could not start
constexpr int ExitFrameFileFailed = 2;  // a frame file of a dump run could not be written
constexpr int ExitWorkerFailed = 3;     // a thread the frames need (a render worker) could not be created
// A run ended by SIGINT or SIGTERM ends with 128 + the signal's number (130,
// 143), as a shell reports a program that the signal ended, so a script can
// tell an interrupted dump from a whole one (render_frames does the same).
constexpr int ExitInterruptedBase = 128;
