// A recording of av_offset on disk: one directory per recording, plain text
// tables and the raw sound, so a run can be analysed again later.
//
//   sound.s16          the sink's monitor, 16-bit little-endian stereo at 44.1 kHz
//   sound_stamps.tsv   frame, microsecond the sink played it
//   sound_arrivals.tsv first frame of each block, microsecond the recorder received it
//   picture.tsv        microseconds before and after each look, song time shown (-1: unreadable)
//   sink_latency.tsv   microsecond, the sink's latency and its configured latency in microseconds
//   recording.tsv      overflows, hole frames
//   strip.ppm          the window strip of the first look
//   reference.tsv      (calibration only) per picture: the song time printed, the audible song time
//                      (ms) just before and just after drawing it, the microseconds before and after
//   reference.tsv.stamps (calibration only) frame of the reference's stream, microsecond the sink plays it
#pragma once

#include <string>
#include <vector>

#include "AvAnalysis.h"
#include "AvCapture.h"

bool WriteRecording(const std::string& dir, const TRecording& recording, std::string& error);
bool ReadRecording(const std::string& dir, TRecording& recording, std::string& error);

bool WriteStamps(const std::string& path, const std::vector<TSoundStamp>& stamps, std::string& error);
bool ReadStamps(const std::string& path, std::vector<TSoundStamp>& stamps, std::string& error);

bool WriteReferenceLog(const std::string& path, const std::vector<TReferenceDraw>& draws, std::string& error);
bool ReadReferenceLog(const std::string& path, std::vector<TReferenceDraw>& draws, std::string& error);
