// Exit statuses of the program.
#pragma once

constexpr int ExitOk = 0;
constexpr int ExitPlatformFailed = 1;   // the window, renderer or audio could not start
constexpr int ExitFrameFileFailed = 2;  // a frame file of a dump run could not be written
constexpr int ExitWorkerFailed = 3;     // a thread the frames need (a render worker) could not be created
