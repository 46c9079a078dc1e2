// The three pictures embedded in the demo.
#pragma once

#include "Tga.h"

TTgaImage MakeDigitFont();         // 40x5: the digits 0..9, 4 columns each
TTgaImage MakeLogoBitmap();        // 15x7: the logo of mirror balls
TTgaImage MakeTitleCardPicture();  // 320x160: the end title card
