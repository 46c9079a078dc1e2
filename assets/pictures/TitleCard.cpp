// The end title card: a chrome sphere floating over a mirror floor at dusk,
// the demo's name in chrome capitals, the credits and the year. The strip at
// the bottom stays dark and calm, since the show adds its frame tally there
// (right-aligned to column 167, rows 148 to 152).
#include <cmath>
#include <cstdint>

#include "Canvas.h"
#include "Lettering.h"
#include "Pictures.h"

namespace {

constexpr int Width = 320;
constexpr int Height = 160;
constexpr int Samples = 4;  // per axis: 16 samples smooth the sphere's rim and the grid

// The camera looks level over the floor; the horizon is the row where the
// floor meets the sky.
constexpr float HorizonY = 74.0f;
constexpr float Focal = 160.0f;
constexpr float CameraHeight = 1.0f;
constexpr float GridSpacing = 1.0f;

// The sphere on the picture, and where it floats in the world.
constexpr float SphereX = 160.0f, SphereY = 38.0f, SphereRadius = 30.0f;
constexpr float SphereDepth = 9.0f, SphereHeight = 3.2f;

float Clamp01(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }
float SmoothStep(float a, float b, float v) {
  const float t = Clamp01((v - a) / (b - a));
  return t * t * (3 - 2 * t);
}

// Dusk: a warm glow on the horizon under a violet band and a deep blue top.
TColourF SkyColour(float elevation) {
  static constexpr TRampStop stops[] = {{0.00f, {255, 168, 104}}, {0.06f, {236, 110, 112}}, {0.22f, {122, 52, 120}},
                                        {0.55f, {34, 26, 78}},    {1.00f, {6, 8, 30}}};
  return Ramp(stops, elevation);
}

// The floor at world position (x, depth): a glowing grid over a dim copy of
// the sky, both fading into haze towards the horizon.
TColourF FloorColour(float x, float depth) {
  const TColourF base = SkyColour(0.12f) * 0.22f;
  const float lineWidth = 0.035f * (1.0f + depth * 0.04f);
  const float fx = std::fabs(x / GridSpacing - std::round(x / GridSpacing));
  const float fz = std::fabs(depth / GridSpacing - std::round(depth / GridSpacing));
  const float line = (fx < lineWidth || fz < lineWidth) ? 1.0f : 0.0f;
  const float haze = SmoothStep(10.0f, 60.0f, depth);
  const TColourF grid = Mix(base, {70, 190, 255}, line * 0.75f);
  return Mix(grid, SkyColour(0.0f) * 0.55f, haze);
}

// What the chrome sphere reflects in direction (rx, ry, rz): x right, y up,
// z towards the viewer.
TColourF Environment(float rx, float ry, float rz) {
  if (ry >= 0.0f) return SkyColour(ry);
  const float t = SphereHeight / -ry;  // down to the floor
  return FloorColour(rx * t, SphereDepth - rz * t);
}

// One sample of the sphere at picture position (px, py), or false outside it.
bool SphereSample(float px, float py, TColourF& colour) {
  const float nx = (px - SphereX) / SphereRadius, ny = (SphereY - py) / SphereRadius;
  const float r2 = nx * nx + ny * ny;
  if (r2 >= 1.0f) return false;
  const float nz = std::sqrt(1.0f - r2);
  // Mirror the view ray (0, 0, -1) about the normal.
  const float rx = 2 * nz * nx, ry = 2 * nz * ny, rz = 2 * nz * nz - 1;
  const TColourF tint{0.92f, 0.95f, 1.0f};  // a cool silver
  TColourF c = Environment(rx, ry, rz);
  c = {c.R * tint.R, c.G * tint.G, c.B * tint.B};
  // A highlight from a light above and to the left, behind the viewer.
  const float lx = -0.45f, ly = 0.65f, lz = 0.61f;
  const float shine = std::pow(Clamp01(rx * lx + ry * ly + rz * lz), 90.0f);
  colour = c + TColourF{255, 255, 255} * shine;
  return true;
}

TColourF BackgroundSample(float px, float py) {
  if (py < HorizonY) return SkyColour((HorizonY - py) / HorizonY);
  const float below = std::fmax(py - HorizonY, 0.05f);
  const float depth = Focal * CameraHeight / below;
  TColourF floor = FloorColour((px - Width / 2.0f) * depth / Focal, depth);
  // The sphere's reflection in the floor, mirrored about the horizon.
  TColourF reflection;
  if (SphereSample(px, 2 * HorizonY - py, reflection)) floor = Mix(floor, reflection, 0.3f);
  // The bottom fades to near black: the frame tally is drawn there.
  return floor * (1.0f - 0.95f * SmoothStep(122.0f, 144.0f, py));
}

TColourF PictureSample(float px, float py) {
  TColourF sphere;
  return SphereSample(px, py, sphere) ? sphere : BackgroundSample(px, py);
}

void DrawScene(TCanvas& canvas) {
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      TColourF sum;
      for (int sy = 0; sy < Samples; ++sy)
        for (int sx = 0; sx < Samples; ++sx)
          sum = sum + PictureSample(x + (sx + 0.5f) / Samples, y + (sy + 0.5f) / Samples);
      canvas.At(x, y) = sum * (1.0f / (Samples * Samples));
    }
}

// A few faint stars in the dark upper sky, placed by a fixed hash.
void DrawStars(TCanvas& canvas) {
  uint32_t state = 20260101u;
  for (int i = 0; i < 40; ++i) {
    state = state * 1664525u + 1013904223u;
    const int x = static_cast<int>(state >> 8) % Width;
    state = state * 1664525u + 1013904223u;
    const int y = static_cast<int>(state >> 8) % 40;
    const float dx = x - SphereX, dy = y - SphereY;
    if (dx * dx + dy * dy < (SphereRadius + 4) * (SphereRadius + 4)) continue;
    canvas.Blend(x, y, {200, 210, 255}, 0.25f + 0.5f * static_cast<float>((state >> 4) % 100) / 100.0f);
  }
}

// Classic chrome: sky above a sharp dark horizon, warm ground below it.
TColourF ChromeFill(float, float v) {
  static constexpr TRampStop stops[] = {{0.00f, {255, 255, 255}}, {0.46f, {132, 168, 220}}, {0.50f, {36, 30, 70}},
                                        {0.56f, {110, 62, 92}},   {1.00f, {255, 214, 150}}};
  return Ramp(stops, v);
}

TColourF CreditsFill(float, float) { return {214, 226, 244}; }

TColourF YearFill(float, float v) { return Mix({255, 226, 150}, {236, 132, 70}, v); }

TColourF LabelFill(float, float) { return {54, 56, 64}; }  // a quiet grey, no brighter than the tally

// A soft dark band over rows top..bottom, strongest in the middle of the
// picture: it keeps thin letters apart from the grid behind them.
void DarkenBand(TCanvas& canvas, int top, int bottom, TColourF ink) {
  for (int y = top; y <= bottom; ++y)
    for (int x = 0; x < Width; ++x) {
      const float edge = std::fmin(std::fmin(y - (top - 1.0f), (bottom + 1.0f) - y) / 3.0f, 1.0f);
      const float sides = 1.0f - SmoothStep(110.0f, 160.0f, std::fabs(x - Width / 2.0f));
      canvas.Blend(x, y, ink, 0.55f * edge * (0.3f + 0.7f * sides));
    }
}

void DrawLettering(TCanvas& canvas) {
  const TColourF ink{8, 6, 22};
  const TLetteringStyle title{3, 1, ChromeFill, 1.0f, ink, 2, 0.6f};
  DrawTextCentred(canvas, "QUICKSILVER HOUR", Width / 2, 80, title);

  DarkenBand(canvas, 105, 117, ink);
  const TLetteringStyle credits{1, 1, CreditsFill, 0.85f, ink, 0, 0};
  DrawTextCentred(canvas, "CODE, MUSIC AND PIXELS BY THE QUICKSILVER HOUR TEAM", Width / 2, 108, credits);

  const TLetteringStyle year{2, 1, YearFill, 0.9f, ink, 1, 0.5f};
  DrawTextCentred(canvas, "2026", Width / 2, 121, year);

  // The caption of the frame tally, which ends at column 167 on rows 148..152.
  const TLetteringStyle label{1, 1, LabelFill, 0, ink, 0, 0};
  DrawText(canvas, "FRAMES", 173, 147, label);
}

}  // namespace

TTgaImage MakeTitleCardPicture() {
  TCanvas canvas(Width, Height);
  DrawScene(canvas);
  DrawStars(canvas);
  DrawLettering(canvas);
  return ToTgaImage(canvas);
}
