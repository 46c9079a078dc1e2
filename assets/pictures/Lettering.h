// Blocky lettering for the designed pictures: a 5x7 capital font, each font
// pixel drawn as a square of `Scale` canvas pixels, with an optional dark
// outline and drop shadow so the text holds up over busy backgrounds.
#pragma once

#include <functional>
#include <string_view>

#include "Canvas.h"

struct TLetteringStyle {
  int Scale = 1;
  int Spacing = 1;  // empty font columns between letters
  // Fill colour at a point of the text box, u and v from 0 to 1 (v down).
  std::function<TColourF(float u, float v)> Fill;
  float OutlineAlpha = 0;  // 0: no outline
  TColourF OutlineColour{};
  int ShadowOffset = 0;  // 0: no shadow
  float ShadowAlpha = 0;
};

// Width in canvas pixels of the text in the style (without outline or shadow).
int TextWidth(std::string_view text, const TLetteringStyle& style);

// Draws the text with its top-left corner at (x, y).
void DrawText(TCanvas& canvas, std::string_view text, int x, int y, const TLetteringStyle& style);

// Draws the text centred on column centreX.
void DrawTextCentred(TCanvas& canvas, std::string_view text, int centreX, int y, const TLetteringStyle& style);
