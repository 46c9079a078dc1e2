// A small floating-point drawing surface for the designed pictures: colours
// in 0..255 per channel, rows from the top, turned into a TGA image at the end.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "Tga.h"

struct TColourF {
  float R = 0, G = 0, B = 0;
};

inline TColourF operator+(TColourF a, TColourF b) { return {a.R + b.R, a.G + b.G, a.B + b.B}; }
inline TColourF operator*(TColourF a, float s) { return {a.R * s, a.G * s, a.B * s}; }
inline TColourF Mix(TColourF a, TColourF b, float t) { return a * (1 - t) + b * t; }

// Piecewise-linear colour ramp through (position, colour) stops, positions rising.
struct TRampStop {
  float At;
  TColourF Colour;
};
template <size_t N>
TColourF Ramp(const TRampStop (&stops)[N], float t) {
  if (t <= stops[0].At) return stops[0].Colour;
  for (size_t i = 1; i < N; ++i)
    if (t <= stops[i].At) return Mix(stops[i - 1].Colour, stops[i].Colour, (t - stops[i - 1].At) / (stops[i].At - stops[i - 1].At));
  return stops[N - 1].Colour;
}

struct TCanvas {
  int Width = 0;
  int Height = 0;
  std::vector<TColourF> Pixels;  // row y = 0 is the top

  TCanvas(int width, int height) : Width(width), Height(height), Pixels(width * height) {}
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < Width && y < Height; }
  TColourF& At(int x, int y) { return Pixels[y * Width + x]; }
  // Blends colour over the pixel with coverage alpha; outside pixels are ignored.
  void Blend(int x, int y, TColourF colour, float alpha = 1.0f) {
    if (Inside(x, y)) At(x, y) = Mix(At(x, y), colour, alpha);
  }
};

// 24-bit TGA pixel data: bottom row first, bytes blue, green, red.
inline TTgaImage ToTgaImage(const TCanvas& canvas) {
  TTgaImage image{canvas.Width, canvas.Height, 3, std::vector<uint8_t>(canvas.Width * canvas.Height * 3)};
  auto toByte = [](float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
  for (int y = 0; y < canvas.Height; ++y)
    for (int x = 0; x < canvas.Width; ++x) {
      const TColourF& c = canvas.Pixels[y * canvas.Width + x];
      uint8_t* p = &image.Pixels[((canvas.Height - 1 - y) * canvas.Width + x) * 3];
      p[0] = toByte(c.B);
      p[1] = toByte(c.G);
      p[2] = toByte(c.R);
    }
  return image;
}
