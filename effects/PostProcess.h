// The post-processing chain from RenderBuffer to Framebuffer: copy, end tally
// (title card only), effect banks A and B, developer overlays.
#pragma once

void PostProcessFrame();

// The end tally stage: the frames drawn before the card, over the card.
void DrawEndTally();
