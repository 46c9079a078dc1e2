// The platform contract: what every backend of driver/Platform.h must do,
// written once (PlatformContract.cpp) and run against each backend by a
// program of its own. A backend's harness says how to drive it from outside
// the interface, as its window system, keyboard and sound device would: let
// time pass, press a key, close the window, read the title, narrow the
// processors, make a call fail. The suite needs nothing but the standard
// library (no test framework), so the same cases run natively and, cross-
// built, under Wine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/Platform.h"

// Where a failure is made to happen.
enum class TContractStep { Init, LoadMusic, PlayMusic };

struct TContractFailure;
using TArrangeFailure = void (*)(const TContractFailure& failure);

struct TContractFailure {
  std::string Call;  // what fails: the backend's own name for it
  TContractStep Step = TContractStep::Init;
  std::string Line;  // exactly what standard output receives, line end included
  // Music bytes to load for this case instead of the backend's own (a stream
  // the system cannot decode); nullptr: the backend's music.
  const void* MusicBytes = nullptr;
  uint32_t MusicSize = 0;
};

struct TContractBackend {
  std::string Name;
  // A fresh backend before each case: its fakes reset, nothing started (each
  // case calls InitPlatform and ShutdownPlatform itself).
  void (*Reset)() = nullptr;
  // Lets ms pass on the platform's clock while the sound device plays (a
  // simulated clock moves on, a real one is waited for).
  void (*Pass)(double ms) = nullptr;
  // Queues the native key press that means key, as the keyboard would; for
  // TKey::Other a key the show does not use.
  void (*PressKey)(TKey key) = nullptr;
  // Asks to close the window, as its close button would.
  void (*CloseWindow)() = nullptr;
  std::string (*WindowTitle)() = nullptr;
  // Narrows the process to one of its processors (true) or gives back the
  // ones it had (false). False when that cannot be done.
  bool (*UseOneProcessor)(bool one) = nullptr;
  // Standard output captured between the two calls.
  void (*BeginCapture)() = nullptr;
  std::string (*EndCapture)() = nullptr;
  // Music the backend plays, and how far its reported position may lie from
  // the exact one (a real device moves in steps and starts late).
  const void* MusicBytes = nullptr;
  uint32_t MusicSize = 0;
  double PositionToleranceMs = 0.0;
  // Each failure the backend can be made to show, with its line, and how it
  // is made (after Reset, before InitPlatform).
  std::vector<TContractFailure> Failures;
  TArrangeFailure ArrangeFailure = nullptr;
};

// Runs every case (or those whose name contains filter) against the backend;
// prints one line per case and a summary. --list prints the case names only.
// The program's exit status: 0 when every case passed.
int RunPlatformContract(const TContractBackend& backend, int argc, char** argv);
