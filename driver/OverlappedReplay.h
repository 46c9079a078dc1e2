// The offline replay of OfflineRender.h with two frames in flight: while the
// render workers trace the next frame, a thread of its own runs the
// post-processing chain of the frame before and hands its pictures on (to be
// written into files, say). The same pictures come out, in the same order:
// the chain works on a kept copy of its frame (TKeptFrame) and is the only
// user of Framebuffer, ScratchImage and the effects' generator, which the
// frame step does not touch.
#pragma once

#include <cstdint>
#include <functional>

#include "OfflineRender.h"

// ReplayShow, overlapped: deliver and progress are called one at a time, in
// the order ReplayShow calls them, on the finishing thread (the progress of a
// frame without pictures on the calling thread, while the finisher waits). The
// controls stay as StartShow leaves them (effects on, no overlays), as in
// every replay. A delivery that says stop ends the replay before the next
// frame is delivered; a frame the renderer cannot complete ends it once the
// frames before it are delivered.
TReplayEnd ReplayShowOverlapped(int32_t lastFrame, const std::function<TFrameWish(int32_t)>& wishFor,
                                const std::function<bool(int32_t, TRenderStage, const uint8_t*)>& deliver,
                                const std::function<void(int32_t)>& progress = {});

// When the system refuses the finishing thread the replay ends at once,
// before its first frame, with FinisherFailed.
constexpr const char* FinisherFailedMessage = "Could not create the thread that finishes the frames";

// RunShowOffline, overlapped in the same way.
TReplayEnd RunShowOfflineOverlapped(const TOfflineRequest& request,
                                    const std::function<bool(int32_t, const uint8_t*)>& deliver,
                                    const std::function<void(int32_t)>& progress = {});
