// The post-processing chain from RenderBuffer to Framebuffer: copy, end tally
// (title card only), effect banks A and B, developer overlays.
#pragma once

// Fade of the end tally, written by the title card scene every frame it runs
// and read by the end tally stage. It may go below zero: meant, the tally then
// shows a minus sign and darkens.
extern float TitleTextFade;

void PostProcessFrame();

// The end tally stage: the frames drawn before the card, over the card.
void DrawEndTally();
