// bench_effects [FRAMES]: milliseconds per frame of the post-processing chain
// (copy, effect banks A and B at the default tuning parameters) on one core,
// over a busy test picture, followed by the share of each effect. The chain
// and each effect are timed with every form of the loops this processor runs,
// one column each: the plain loops, the SSE2 loops (those the browser build
// runs as WebAssembly SIMD) and the AVX2 loops where the processor has them.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "CommandLine.h"
#include "core/CpuFeatures.h"
#include "core/Clock.h"
#include "core/Controls.h"
#include "core/FrameImages.h"
#include "effects/EffectBankA.h"
#include "effects/EffectBankB.h"
#include "effects/EffectPaths.h"
#include "effects/Noise.h"
#include "effects/PostProcess.h"

namespace {

// Something like a rendered frame: a two-colour sky, a few shaded discs with
// hard edges, and a fine texture so that no effect meets flat input.
void DrawTestPicture() {
  for (int32_t y = 0; y < FrameHeight; ++y)
    for (int32_t x = 0; x < FrameWidth; ++x) {
      uint8_t* pixel = RenderBuffer + PixelOffset(x, y);
      const uint32_t hash = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u);
      const int32_t grain = static_cast<int32_t>(hash % 23);
      int32_t r = 30 + y / 2 + grain, g = 60 + y / 3 + grain, b = 120 + y / 4 + grain;
      for (int32_t disc = 0; disc < 5; ++disc) {
        const int32_t cx = 40 + disc * 60, cy = 60 + (disc % 2) * 40, radius = 24 + disc * 3;
        const int32_t d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        if (d2 < radius * radius) {
          const int32_t shade = 255 - 200 * d2 / (radius * radius);
          r = shade;
          g = shade * (disc + 1) / 6;
          b = 255 - shade / 2;
        }
      }
      pixel[0] = static_cast<uint8_t>(std::min(r, 255));
      pixel[1] = static_cast<uint8_t>(std::min(g, 255));
      pixel[2] = static_cast<uint8_t>(std::min(b, 255));
    }
}

double MedianMs(int32_t frames, const std::function<void()>& work) {
  std::vector<double> times;
  times.reserve(frames);
  for (int32_t i = 0; i < frames; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::nth_element(times.begin(), times.begin() + frames / 2, times.end());
  return times[frames / 2];
}

// The forms of the loops this processor runs, narrowest first.
std::vector<TEffectLoops> LoopForms() {
  std::vector<TEffectLoops> forms = {TEffectLoops::Plain};
  if (QS_SSE2_LOOPS) forms.push_back(TEffectLoops::Sse2);
  if (QS_AVX2_LOOPS && ProcessorHasAvx2()) forms.push_back(TEffectLoops::Avx2);
  return forms;
}

// The work timed with each form in turn, one column each.
void PrintForms(const char* name, int32_t frames, const std::function<void()>& work) {
  std::printf("  %-18s", name);
  for (TEffectLoops form : LoopForms()) {
    EffectLoops = form;
    std::printf(" %9.3f", MedianMs(frames, work));
  }
  std::printf("\n");
}

// One effect alone, on a fresh copy of the picture each time (the copy is
// timed too; "copy only" shows its share).
void PrintStage(const char* name, int32_t frames, const std::function<void(uint8_t*)>& effect) {
  PrintForms(name, frames, [&] {
    std::memcpy(Framebuffer, RenderBuffer, FrameBytes);
    effect(Framebuffer);
  });
}

}  // namespace

int main(int argc, char** argv) {
  int32_t frames = 400;
  if (!ReadFramesArgument(argc, argv, "bench_effects", frames)) return 2;
  SetDefaultTuningParams(Controls);
  Controls.EffectsEnabled = true;
  PatternIndex = 0;  // not the title card: no end tally
  DrawTestPicture();

  const TEffectLoops chosen = EffectLoops;
  MedianMs(20, PostProcessFrame);  // warm caches and branch predictors
  std::printf("milliseconds per frame, median of %d frames, one column per form of the loops:\n", frames);
  std::printf("  %-18s", "");
  for (TEffectLoops form : LoopForms()) std::printf(" %9s", EffectLoopsName(form));
  std::printf("\n");
  PrintForms("PostProcessFrame", frames, PostProcessFrame);
  const int32_t* p = Controls.TuningParams;
  std::printf("per effect at its default amount:\n");
  PrintStage("copy only", frames, [](uint8_t*) {});
  PrintStage("FxGain", frames, [&](uint8_t* image) { FxGain(image, p[4]); });
  PrintStage("FxShadowLift", frames, [&](uint8_t* image) { FxShadowLift(image, (p[6] - 50) * 2); });
  PrintStage("FxHighlightLift", frames, [&](uint8_t* image) { FxHighlightLift(image, (p[5] - 50) * 2); });
  PrintStage("bank A tone", frames, [&](uint8_t* image) {  // gain and both lifts in one pass
    ApplyEffectBankA(image, 0, 0, 0, 0, p[4], (p[5] - 50) * 2, (p[6] - 50) * 2, 0);
  });
  PrintStage("FxUnsharpMask", frames, [&](uint8_t* image) { FxUnsharpMask(image, p[2]); });
  PrintStage("FxSharpen3x3 100", frames, [&](uint8_t* image) { FxSharpen3x3(image, 100); });  // off by default
  PrintStage("FxSaturation", frames, [&](uint8_t* image) { FxSaturation(image, p[0], p[1]); });
  PrintStage("FxVignette", frames, [&](uint8_t* image) { FxVignette(image, p[7]); });
  PrintStage("bank A sat+vign", frames, [&](uint8_t* image) {  // one pass where the loops allow
    ApplyEffectBankA(image, p[0], p[1], 0, 0, 0, 0, 0, p[7]);
  });
  PrintStage("FxSmear", frames, [&](uint8_t* image) { FxSmear(image, p[10]); });
  PrintStage("FxRowJitter", frames, [&](uint8_t* image) { FxRowJitter(image, p[9]); });
  PrintStage("FxGlitch", frames, [&](uint8_t* image) { FxGlitch(image, p[12]); });
  PrintStage("FxNoise", frames, [&](uint8_t* image) { FxNoise(image, p[8]); });
  PrintStage("FxScanlines", frames, [&](uint8_t* image) { FxScanlines(image, p[11]); });
  EffectLoops = chosen;
  return 0;
}
