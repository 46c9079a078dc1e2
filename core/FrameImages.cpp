/*
 * Defines the shared frame images and the title fade, zeroed before any code runs.
 */
#include "FrameImages.h"

uint8_t RenderBuffer[FrameBytes];
uint8_t Framebuffer[FrameBytes];
uint8_t ScratchImage[FrameBytes];
float TitleTextFade = 0;
