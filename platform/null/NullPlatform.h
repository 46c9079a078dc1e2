// What a test may do to the template backend beyond the platform interface:
// drive its clock and queue events for it.
#pragma once

#include "../../driver/Platform.h"

// From now on PlatformClockMs reads a simulated clock that starts at startMs
// and moves only by AdvanceSimulatedClock and PlatformSleepMs, so a test can
// play a live show, pauses and all, without waiting for it. Without this
// call the backend runs on the system's monotonic clock.
void UseSimulatedClock(double startMs);
void AdvanceSimulatedClock(double ms);
// Back to the system's monotonic clock.
void UseSystemClock();

// Queues an event for PollPlatformEvent, as a window or keyboard would.
void QueuePlatformEvent(const TPlatformEvent& event);
