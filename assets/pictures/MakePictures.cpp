// make_pictures OUTDIR: writes DigitFont.tga, LogoBitmap.tga and
// TitleCardPicture.tga into OUTDIR.
#include <cstdio>
#include <string>

#include "Pictures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pictures OUTDIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  // The first failure stops the chain, leaving later pictures unwritten. WriteTgaFile prints the
  // reason itself. OUTDIR must already exist, as fopen creates no directories.
  const bool ok = WriteTgaFile(dir + "/DigitFont.tga", MakeDigitFont()) &&
                  WriteTgaFile(dir + "/LogoBitmap.tga", MakeLogoBitmap()) &&
                  WriteTgaFile(dir + "/TitleCardPicture.tga", MakeTitleCardPicture());
  return ok ? 0 : 1;
}
