// The music of the Windows backend: the MP3 decoded once by the system's own
// codec (ACM), then played from memory through WASAPI in shared mode. The rest of the
// platform interface's music calls are implemented in Win32Music.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The format every decoded song has and the audio device is opened with.
constexpr int SongRate = 44100;
constexpr int SongChannels = 2;

// What the MP3 stream says about itself: where its audio frames lie and how
// many samples at each end belong to the encoder rather than to the song.
struct TMp3Layout {
  size_t FirstFrame = 0;  // offset of the first audio frame (after any ID3 tag and the encoder's info frame)
  size_t End = 0;         // offset just past the last whole audio frame
  int Rate = 0;
  int Channels = 0;
  int BitrateKbps = 0;    // of the first audio frame
  int FrameBytes = 0;     // of the first audio frame, without padding
  int Frames = 0;         // audio frames
  int EncoderDelay = 0;   // samples the encoder put before the song (from its info frame)
  int EncoderPadding = 0; // samples it put after the song
};

// Reads the stream's layout; false with the reason in error when it is no
// MPEG-1 layer III stream.
bool ReadMp3Layout(const uint8_t* data, size_t size, TMp3Layout& layout, std::string& error);

// Decodes the whole stream to interleaved 16-bit stereo at SongRate, the
// song's samples only: from its first sample, without the encoder's and the
// decoder's delay, to its last, without the padding. False with the reason in
// error.
bool DecodeMp3(const uint8_t* data, size_t size, std::vector<int16_t>& pcm, std::string& error);

// The name the feeding thread gives itself, as the system's tools show it.
constexpr const wchar_t* FeederThreadName = L"sound feeder";

// Opens the default audio output for SongRate stereo 16-bit (the engine
// converts it to the device's format) and starts the thread that feeds it. False after one line on standard output.
bool OpenAudioDevice();
// Stops the music, the feeding thread and the device, and forgets the song.
void CloseAudioDevice();
