// The log ffmpeg's showinfo filter writes while recording: one line per
// frame, which says when the frame was captured.
#pragma once

#include <string>
#include <vector>

// The capture times of a recording, in milliseconds, from the log of
// ffmpeg's showinfo filter: one line per frame in order, "... n: N pts: P ..."
// with P in the grabber's microseconds. Other lines are skipped.
std::vector<double> ShowinfoTimesMs(const std::string& log);
