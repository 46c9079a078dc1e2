// The music on Windows. The embedded MP3 is decoded once, at load, by the
// MP3 codec that every Windows (and Wine) installs for the Audio Compression
// Manager: ACM is a plain C API of msacm32, present since Windows 95, and it
// hands back the decoder's raw output, so the song's first sample can be
// found exactly from the encoder's info frame. The song then plays from
// memory, looping, through WASAPI in shared mode: a feeding thread tops the
// audio engine's buffer up whenever the engine asks, and the stream's clock
// (IAudioClock) counts the samples the device has played. That clock, not a
// count of what was handed over, is what the live clock needs; waveOut's
// counter is not as strict about it (under Wine it counts what was handed
// over, up to 100 ms ahead of what is heard).
#include "Win32Music.h"

#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>
#include <mmsystem.h>
#include <msacm.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "../../driver/Platform.h"
#include "Mp3Conversion.h"
#include "Win32Output.h"

namespace {

// Every MPEG-1 layer III frame holds 1152 samples per channel; the
// decoder's synthesis filter delays its output by 529 of them.
constexpr int FrameSamples = 1152;
constexpr int DecoderDelay = 529;

// The engine's buffer, in 100 ns units: 40 ms, four periods of the audio
// engine, topped up by a feeding thread above the render workers. On Windows
// what is heard does not lag by it: the clock counts the samples played.
// Under Wine the clock counts what was handed to the sound server, and how
// much of the buffer the server took at the start differs from run to run:
// with 200 ms the picture landed anywhere from 200 ms behind to 190 ms ahead
// of the sound; with 40 ms it stays within about 50 ms.
constexpr REFERENCE_TIME BufferDuration = 40 * 10000;

// How often the engine's clock moves is up to the audio engine; the
// report says how long the last steps took, never below one millisecond.
constexpr double MinReportPeriodMs = 1.0;
constexpr double MaxReportPeriodMs = 100.0;

// ---- the MP3 stream's layout ----

const int BitratesKbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
const int Rates[4] = {44100, 48000, 32000, 0};

struct TFrameHeader {
  int BitrateKbps = 0;
  int Rate = 0;
  int Channels = 0;
  int Bytes = 0;  // the whole frame, with its padding byte
  bool Padded = false;
  int SideInfoBytes = 0;
};

// An MPEG-1 layer III frame header at p (4 bytes), or false.
bool ReadFrameHeader(const uint8_t* p, TFrameHeader& h) {
  if (p[0] != 0xFF || (p[1] & 0xFE) != 0xFA) return false;  // sync, MPEG-1, layer III
  h.BitrateKbps = BitratesKbps[p[2] >> 4];
  h.Rate = Rates[(p[2] >> 2) & 3];
  if (h.BitrateKbps == 0 || h.Rate == 0) return false;
  h.Padded = (p[2] & 2) != 0;
  h.Channels = (p[3] >> 6) == 3 ? 1 : 2;
  h.Bytes = 144000 * h.BitrateKbps / h.Rate + (h.Padded ? 1 : 0);
  h.SideInfoBytes = h.Channels == 1 ? 17 : 32;
  return true;
}

size_t Id3TagSize(const uint8_t* data, size_t size) {
  if (size < 10 || std::memcmp(data, "ID3", 3) != 0) return 0;
  // The size is "synchsafe": four 7-bit groups.
  const size_t body = (size_t{data[6]} << 21) | (size_t{data[7]} << 14) | (size_t{data[8]} << 7) | data[9];
  const size_t footer = (data[5] & 0x10) ? 10 : 0;
  return std::min(size, 10 + body + footer);
}

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The encoder's info frame ("Xing" or "Info", then LAME's tag) is a frame
// without sound that says how many samples the encoder added before and after
// the song. True when the frame at p (of h.Bytes) is one; the delays stay 0
// when it has no LAME tag.
bool ReadInfoFrame(const uint8_t* p, const TFrameHeader& h, TMp3Layout& layout) {
  const uint8_t* tag = p + 4 + h.SideInfoBytes;
  if (tag + 8 > p + h.Bytes) return false;
  if (std::memcmp(tag, "Xing", 4) != 0 && std::memcmp(tag, "Info", 4) != 0) return false;
  const uint32_t flags = BigEndian32(tag + 4);
  const uint8_t* lame = tag + 8 + (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
  // The delays: two 12-bit numbers, 21 bytes into LAME's tag.
  if (lame + 24 <= p + h.Bytes && std::memcmp(lame, "LAME", 4) == 0) {
    const uint8_t* d = lame + 21;
    layout.EncoderDelay = (d[0] << 4) | (d[1] >> 4);
    layout.EncoderPadding = ((d[1] & 0x0F) << 8) | d[2];
  }
  return true;
}

// ---- decoding with the system's codec ----

std::string AcmErrorText(MMRESULT result, const char* call) {
  return std::string(call) + " failed with error " + std::to_string(result);
}

MPEGLAYER3WAVEFORMAT Mp3Format(const TMp3Layout& layout) {
  MPEGLAYER3WAVEFORMAT f{};
  f.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
  f.wfx.nChannels = static_cast<WORD>(layout.Channels);
  f.wfx.nSamplesPerSec = static_cast<DWORD>(layout.Rate);
  f.wfx.nAvgBytesPerSec = static_cast<DWORD>(layout.BitrateKbps * 1000 / 8);
  f.wfx.nBlockAlign = 1;
  f.wfx.wBitsPerSample = 0;
  f.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
  f.wID = MPEGLAYER3_ID_MPEG;
  f.fdwFlags = MPEGLAYER3_FLAG_PADDING_ISO;
  f.nBlockSize = static_cast<WORD>(layout.FrameBytes);
  f.nFramesPerBlock = 1;
  f.nCodecDelay = 0;
  return f;
}

WAVEFORMATEX PcmFormat(int rate, int channels) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = static_cast<WORD>(channels);
  f.nSamplesPerSec = static_cast<DWORD>(rate);
  f.wBitsPerSample = 16;
  f.nBlockAlign = static_cast<WORD>(channels * 2);
  f.nAvgBytesPerSec = static_cast<DWORD>(rate * channels * 2);
  return f;
}

// Feeds the frames through an open ACM stream (ConvertStream's loop),
// appending the PCM the codec gives back; the calls after the stream's end
// flush the codec. The header is prepared on the loop's buffers at the first
// call and unprepared after the last.
bool ConvertAll(HACMSTREAM stream, const uint8_t* frames, size_t bytes, std::vector<uint8_t>& pcm,
                std::string& error) {
  TCodecBuffers buffers;
  buffers.SourceBytes = 64 * 1024;
  DWORD outBytes = 0;
  MMRESULT r = acmStreamSize(stream, buffers.SourceBytes, &outBytes, ACM_STREAMSIZEF_SOURCE);
  if (r != 0) {
    error = AcmErrorText(r, "acmStreamSize");
    return false;
  }
  buffers.DestinationBytes = outBytes;
  ACMSTREAMHEADER header{};
  bool prepared = false;
  const TCodec codec = [&](const TCodecCall& call) {
    TCodecResult result;
    if (!prepared) {
      header.cbStruct = sizeof header;
      header.pbSrc = const_cast<uint8_t*>(call.Source);
      header.cbSrcLength = buffers.SourceBytes;
      header.pbDst = call.Destination;
      header.cbDstLength = call.DestinationBytes;
      const MMRESULT p = acmStreamPrepareHeader(stream, &header, 0);
      if (p != 0) {
        result.Error = AcmErrorText(p, "acmStreamPrepareHeader");
        return result;
      }
      prepared = true;
    }
    header.cbSrcLength = call.SourceBytes;
    const MMRESULT c = acmStreamConvert(stream, &header, call.Last ? ACM_STREAMCONVERTF_END : ACM_STREAMCONVERTF_BLOCKALIGN);
    if (c != 0) {
      result.Error = AcmErrorText(c, "acmStreamConvert");
      return result;
    }
    result.Ok = true;
    result.SourceUsed = header.cbSrcLengthUsed;
    result.DestinationUsed = header.cbDstLengthUsed;
    return result;
  };
  bool ok = ConvertStream(codec, buffers, frames, bytes, pcm, error);
  if (prepared) {
    header.cbSrcLength = buffers.SourceBytes;
    r = acmStreamUnprepareHeader(stream, &header, 0);
    if (r != 0 && ok) {
      error = AcmErrorText(r, "acmStreamUnprepareHeader");
      ok = false;
    }
  }
  return ok;
}

// ---- playing ----

// Shared-mode WASAPI with the stream's own 44100 Hz 16-bit format; the
// engine converts it to the device's mix format. Windows 7 knows these flags
// without declaring them in every SDK's header.
constexpr DWORD StreamFlagAutoConvertPcm = 0x80000000;
constexpr DWORD StreamFlagSrcDefaultQuality = 0x08000000;

struct TPlayer {
  IAudioClient* Client = nullptr;
  IAudioRenderClient* Render = nullptr;
  IAudioClock* Clock = nullptr;
  UINT64 ClockFrequency = 1;  // the clock's units per second
  UINT32 BufferFrames = 0;    // the engine's buffer, as the engine sized it
  HANDLE BufferFree = nullptr;  // signalled by the engine whenever it wants data
  std::thread Feeder;
  std::atomic<bool> Stopping{false};
  std::mutex Lock;  // everything below, and every call on the stream

  std::vector<int16_t> Song;  // interleaved stereo
  size_t SongFrames = 0;
  bool Loaded = false;
  bool Playing = false;
  bool Paused = false;
  uint64_t StartFrame = 0;  // the song's frame (not wrapped) at the clock's 0
  uint64_t FeedFrame = 0;   // the next frame to hand to the engine (not wrapped)

  // The report period: how long the clock's last steps took.
  uint64_t LastCounter = 0;
  std::chrono::steady_clock::time_point LastStepAt{};
  double PeriodMs = 10.0;
};

TPlayer Player;

void ReportFailure(const char* message, const std::string& reason) { PrintLine(message + reason); }

// A failure the show runs on after, silent: also shown to the viewer.
void ReportSilence(const char* message, const std::string& reason) { PrintNotice(message + reason); }

std::string HresultText(const char* call, HRESULT hr) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(hr));
  return std::string(call) + " failed with " + hex;
}

template <typename T>
void Release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// Hands the engine as many frames as its buffer has room for, from the song
// at FeedFrame, wrapping to its start; on failure FillBufferCall names the
// call that failed. Lock held.
const char* FillBufferCall = "";
HRESULT FillBuffer() {
  UINT32 padding = 0;
  FillBufferCall = "IAudioClient::GetCurrentPadding";
  HRESULT hr = Player.Client->GetCurrentPadding(&padding);
  if (FAILED(hr)) return hr;
  const UINT32 room = Player.BufferFrames - padding;
  if (room == 0) return S_OK;
  BYTE* data = nullptr;
  FillBufferCall = "IAudioRenderClient::GetBuffer";
  hr = Player.Render->GetBuffer(room, &data);
  if (FAILED(hr)) return hr;
  int16_t* out = reinterpret_cast<int16_t*>(data);
  for (UINT32 frame = 0; frame < room; ++frame) {
    const size_t from = static_cast<size_t>((Player.FeedFrame + frame) % Player.SongFrames);
    out[2 * frame] = Player.Song[2 * from];
    out[2 * frame + 1] = Player.Song[2 * from + 1];
  }
  Player.FeedFrame += room;
  FillBufferCall = "IAudioRenderClient::ReleaseBuffer";
  return Player.Render->ReleaseBuffer(room, 0);
}

// Names the calling thread for debuggers and the system's tools (Wine hands
// the name on to the Linux thread). The call came with Windows 10 1607, so
// it is looked up: where it is missing the thread stays unnamed.
void NameThisThread(const wchar_t* name) {
  using TSetThreadDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const FARPROC found = kernel ? GetProcAddress(kernel, "SetThreadDescription") : nullptr;
  if (found) reinterpret_cast<TSetThreadDescription>(reinterpret_cast<void (*)()>(found))(GetCurrentThread(), name);
}

// The feeding thread: tops the engine's buffer up whenever the engine asks.
// It runs above the render workers so the engine never waits for it.
// A failed top-up (the device was lost) is tried again at the next signal or
// after 50 ms; the position is then reported unknown and the show runs on by
// its own clock. The first failure of a run of them prints its line, with
// the call and its HRESULT; a top-up that works again ends the run. The
// thread's COM is left as it found it.
void FeedDevice() {
  const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);  // a lower one only risks gaps
  NameThisThread(FeederThreadName);
  bool failing = false;
  while (!Player.Stopping) {
    if (WaitForSingleObject(Player.BufferFree, 50) == WAIT_FAILED) Sleep(50);
    std::lock_guard<std::mutex> lock(Player.Lock);
    if (!Player.Playing || Player.Paused) continue;
    const HRESULT hr = FillBuffer();
    if (FAILED(hr) && !failing)
      ReportFailure("The music could not be fed to the audio device! WASAPI error: ", HresultText(FillBufferCall, hr));
    failing = FAILED(hr);
  }
  if (com) CoUninitialize();
}

// Stops the stream and empties the engine's buffer; the clock starts again at
// 0 and the next frame handed over is the song's frame `from`. The buffer is
// filled again, and the stream restarted unless paused. Lock held.
HRESULT RestartAt(uint64_t from) {
  HRESULT hr = Player.Client->Stop();
  if (SUCCEEDED(hr)) hr = Player.Client->Reset();
  if (FAILED(hr)) return hr;
  Player.StartFrame = from;
  Player.FeedFrame = from;
  Player.LastCounter = 0;
  Player.LastStepAt = {};
  hr = FillBuffer();
  if (SUCCEEDED(hr) && !Player.Paused) hr = Player.Client->Start();
  return hr;
}

// The engine's clock in song frames: what the device has played since the
// last reset. False when the stream cannot say (its device was lost). Lock
// held.
bool DeviceCounter(uint64_t& frames) {
  UINT64 position = 0;
  if (FAILED(Player.Clock->GetPosition(&position, nullptr))) return false;
  frames = static_cast<uint64_t>(static_cast<double>(position) * SongRate / static_cast<double>(Player.ClockFrequency));
  return true;
}

// The song frame being played (wrapped into the song), with the report period
// updated from the clock's steps; false when the clock cannot say. Lock held.
bool PlayedFrame(size_t& frame) {
  uint64_t counter = 0;
  if (!DeviceCounter(counter)) return false;
  const auto now = std::chrono::steady_clock::now();
  if (counter != Player.LastCounter) {
    if (Player.LastStepAt != std::chrono::steady_clock::time_point{} && !Player.Paused) {
      const double stepMs = std::chrono::duration<double, std::milli>(now - Player.LastStepAt).count();
      // A long wait (a paused or starved device) says nothing of the period.
      if (stepMs <= MaxReportPeriodMs)
        Player.PeriodMs = std::max(MinReportPeriodMs, 0.75 * Player.PeriodMs + 0.25 * stepMs);
    }
    Player.LastCounter = counter;
    Player.LastStepAt = now;
  }
  frame = static_cast<size_t>((Player.StartFrame + counter) % Player.SongFrames);
  return true;
}

// Opens the default output for the song's format: the device, its audio
// client in shared mode with an event that asks for data, the render client
// and the clock. False with the failed call in error; what was made is
// released by CloseAudioDevice.
bool OpenStream(std::string& error) {
  IMMDeviceEnumerator* devices = nullptr;
  HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                reinterpret_cast<void**>(&devices));
  if (FAILED(hr)) {
    error = HresultText("CoCreateInstance(MMDeviceEnumerator)", hr);
    return false;
  }
  IMMDevice* device = nullptr;
  hr = devices->GetDefaultAudioEndpoint(eRender, eConsole, &device);
  Release(devices);
  if (FAILED(hr)) {
    error = HresultText("GetDefaultAudioEndpoint", hr);
    return false;
  }
  hr = device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&Player.Client));
  Release(device);
  if (FAILED(hr)) {
    error = HresultText("IMMDevice::Activate", hr);
    return false;
  }
  WAVEFORMATEX format = PcmFormat(SongRate, SongChannels);
  const DWORD flags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK | StreamFlagAutoConvertPcm | StreamFlagSrcDefaultQuality;
  hr = Player.Client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, BufferDuration, 0, &format, nullptr);
  if (FAILED(hr)) {
    error = HresultText("IAudioClient::Initialize", hr);
    return false;
  }
  if (FAILED(hr = Player.Client->SetEventHandle(Player.BufferFree))) {
    error = HresultText("IAudioClient::SetEventHandle", hr);
    return false;
  }
  if (FAILED(hr = Player.Client->GetBufferSize(&Player.BufferFrames))) {
    error = HresultText("IAudioClient::GetBufferSize", hr);
    return false;
  }
  if (FAILED(hr = Player.Client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&Player.Render)))) {
    error = HresultText("IAudioClient::GetService(IAudioRenderClient)", hr);
    return false;
  }
  if (FAILED(hr = Player.Client->GetService(__uuidof(IAudioClock), reinterpret_cast<void**>(&Player.Clock)))) {
    error = HresultText("IAudioClient::GetService(IAudioClock)", hr);
    return false;
  }
  if (FAILED(hr = Player.Clock->GetFrequency(&Player.ClockFrequency)) || Player.ClockFrequency == 0) {
    error = HresultText("IAudioClock::GetFrequency", hr);
    return false;
  }
  return true;
}

void ReleaseStream() {
  Release(Player.Clock);
  Release(Player.Render);
  Release(Player.Client);
}

double FrameMs(size_t frame) { return static_cast<double>(frame) * 1000.0 / SongRate; }

}  // namespace

bool ReadMp3Layout(const uint8_t* data, size_t size, TMp3Layout& layout, std::string& error) {
  layout = TMp3Layout{};
  size_t at = Id3TagSize(data, size);
  TFrameHeader h;
  if (at + 4 > size || !ReadFrameHeader(data + at, h) || at + h.Bytes > size) {
    error = "no MPEG-1 layer III frame where the stream starts";
    return false;
  }
  if (ReadInfoFrame(data + at, h, layout)) at += h.Bytes;
  layout.FirstFrame = at;
  while (at + 4 <= size && ReadFrameHeader(data + at, h) && at + h.Bytes <= size) {
    if (layout.Frames == 0) {
      layout.Rate = h.Rate;
      layout.Channels = h.Channels;
      layout.BitrateKbps = h.BitrateKbps;
      layout.FrameBytes = h.Bytes - (h.Padded ? 1 : 0);
    }
    ++layout.Frames;
    at += h.Bytes;
  }
  layout.End = at;
  if (layout.Frames == 0) {
    error = "the stream holds no audio frame";
    return false;
  }
  if (layout.Rate != SongRate || layout.Channels != SongChannels) {
    error = "the stream is not 44100 Hz stereo";
    return false;
  }
  return true;
}

bool DecodeMp3(const uint8_t* data, size_t size, std::vector<int16_t>& pcm, std::string& error) {
  TMp3Layout layout;
  if (!ReadMp3Layout(data, size, layout, error)) return false;
  MPEGLAYER3WAVEFORMAT mp3 = Mp3Format(layout);
  WAVEFORMATEX out = PcmFormat(layout.Rate, layout.Channels);
  HACMSTREAM stream = nullptr;
  const MMRESULT r = acmStreamOpen(&stream, nullptr, &mp3.wfx, &out, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME);
  if (r != 0) {
    error = "the system has no MP3 codec (" + AcmErrorText(r, "acmStreamOpen") + ")";
    return false;
  }
  std::vector<uint8_t> bytes;
  const bool ok = ConvertAll(stream, data + layout.FirstFrame, layout.End - layout.FirstFrame, bytes, error);
  acmStreamClose(stream, 0);
  if (!ok) return false;
  // The song starts after the encoder's and the decoder's delay and ends
  // before the encoder's padding.
  const size_t decoded = bytes.size() / (2 * SongChannels);
  const size_t skip = static_cast<size_t>(layout.EncoderDelay + DecoderDelay);
  const int64_t songFrames = int64_t{layout.Frames} * FrameSamples - layout.EncoderDelay - layout.EncoderPadding;
  if (songFrames <= 0 || decoded <= skip) {
    error = "the codec gave back no sound";
    return false;
  }
  const size_t keep = std::min(static_cast<size_t>(songFrames), decoded - skip);
  pcm.resize(keep * SongChannels);
  std::memcpy(pcm.data(), bytes.data() + skip * 2 * SongChannels, pcm.size() * sizeof(int16_t));
  return true;
}

namespace {

// COM on the main thread, as this module found it: uninitialised again only
// when its own CoInitializeEx succeeded (a thread already in another mode
// keeps it, and WASAPI works there too).
bool MainThreadCom = false;

void EndCom() {
  if (MainThreadCom) CoUninitialize();
  MainThreadCom = false;
}

}  // namespace

bool OpenAudioDevice() {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  MainThreadCom = SUCCEEDED(com);
  Player.BufferFree = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::string error;
  if (!Player.BufferFree || !OpenStream(error)) {
    if (!Player.BufferFree) error = "CreateEvent failed";
    PrintAdvice(NoSoundOutputAdvice);
    ReportFailure("Audio device could not be opened! WASAPI error: ", error);
    ReleaseStream();
    if (Player.BufferFree) CloseHandle(Player.BufferFree);
    Player.BufferFree = nullptr;
    EndCom();
    return false;
  }
  Player.Stopping = false;
  Player.Feeder = std::thread(FeedDevice);
  return true;
}

void CloseAudioDevice() {
  if (!Player.Client) return;
  Player.Stopping = true;
  SetEvent(Player.BufferFree);
  if (Player.Feeder.joinable()) Player.Feeder.join();
  Player.Client->Stop();  // released next: a failure leaves nothing behind
  ReleaseStream();
  CloseHandle(Player.BufferFree);
  Player.BufferFree = nullptr;
  Player.Song.clear();
  Player.SongFrames = 0;
  Player.Loaded = Player.Playing = Player.Paused = false;
  EndCom();
}

bool LoadMusicFromMemory(const void* data, uint32_t size) {
  std::lock_guard<std::mutex> lock(Player.Lock);
  if (Player.Playing) Player.Client->Stop();
  Player.Loaded = Player.Playing = Player.Paused = false;
  std::string error;
  if (!DecodeMp3(static_cast<const uint8_t*>(data), size, Player.Song, error)) {
    Player.Song.clear();
    ReportSilence("Failed to load music from memory! ACM error: ", error);
    return false;
  }
  Player.SongFrames = Player.Song.size() / SongChannels;
  Player.Loaded = true;
  return true;
}

void PlayMusic() {
  std::lock_guard<std::mutex> lock(Player.Lock);
  if (!Player.Loaded || !Player.Client) return;
  Player.Paused = false;
  Player.Playing = true;
  const HRESULT hr = RestartAt(0);
  if (FAILED(hr)) {
    Player.Playing = false;
    Player.Client->Stop();
    ReportSilence("Failed to play music! WASAPI error: ", HresultText("IAudioClient::Start", hr));
  }
}

// Stopping the stream keeps its clock and what the engine holds, so resuming
// goes on from the same sample.
// The music counts as paused only once the stream has stopped, and as
// playing again only once it has started: a stream that refuses (its device
// lost) stays as it was, and the show's clock with it. Without music playing
// (none loaded, or it could not start) the pause holds the silent show's
// clock alone.
void PauseMusic() {
  std::lock_guard<std::mutex> lock(Player.Lock);
  if (Player.Paused) return;
  if (!Player.Playing || SUCCEEDED(Player.Client->Stop())) Player.Paused = true;
}

void ResumeMusic() {
  std::lock_guard<std::mutex> lock(Player.Lock);
  if (!Player.Paused) return;
  if (!Player.Playing) {
    Player.Paused = false;
    return;
  }
  if (FAILED(FillBuffer()) || FAILED(Player.Client->Start())) return;
  Player.Paused = false;
  Player.LastStepAt = {};
}

bool SeekMusicBy(double seconds) {
  std::lock_guard<std::mutex> lock(Player.Lock);
  size_t played = 0;
  if (!Player.Playing || !PlayedFrame(played)) return false;
  const double target = static_cast<double>(played) + seconds * SongRate;
  const uint64_t frame = static_cast<uint64_t>(std::max(0.0, target)) % Player.SongFrames;
  return SUCCEEDED(RestartAt(frame));
}

// The engine's clock is the sample being played, so nothing known to the
// program lies between the report and the speaker. A stream whose device
// was lost (unplugged, say) knows no position, and the show runs on.
TMusicStatus ReportMusic() {
  std::lock_guard<std::mutex> lock(Player.Lock);
  TMusicStatus status;
  status.Playing = Player.Playing;
  status.Paused = Player.Paused;
  size_t played = 0;
  status.PositionKnown = Player.Playing && PlayedFrame(played);
  status.PositionMs = status.PositionKnown ? FrameMs(played) : 0.0;
  status.OutputLatencyMs = 0.0;
  status.ReportPeriodMs = Player.PeriodMs;
  return status;
}
