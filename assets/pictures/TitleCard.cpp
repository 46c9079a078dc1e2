// The end title card.
#include "Pictures.h"

TTgaImage MakeTitleCardPicture() {
  TTgaImage card{320, 160, 3, std::vector<uint8_t>(153600, 0)};
  for (int r = 0; r < 160; ++r)
    for (int c = 0; c < 320; ++c) {
      uint8_t* p = &card.Pixels[(r * 320 + c) * 3];
      p[0] = static_cast<uint8_t>(40 + r / 2);  // blue
      p[1] = static_cast<uint8_t>(20 + r / 4);  // green
      p[2] = static_cast<uint8_t>(20 + c / 8);  // red
    }
  return card;
}
