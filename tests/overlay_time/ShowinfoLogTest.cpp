// The capture times in ffmpeg's showinfo log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/lib/ShowinfoLog.h"

namespace {

TEST(OverlayTimeShowinfo, ShowinfoTimesMsTakesThePtsOfEveryFrameLine) {
  // Only the three lines with a pts are frames; the input, config and color_range lines must add
  // no time. Padding after "pts:" varies, and the last line has no newline.
  const std::string log =
      "Input #0, x11grab, from ':99+320,200':\n"
      "[Parsed_showinfo_0 @ 0x55] config in time_base: 1/1000000, frame_rate: 60/1\n"
      "[Parsed_showinfo_0 @ 0x55] n:   0 pts:      0 pts_time:0       pos:       -1 fmt:bgr0 s:640x320\n"
      "[Parsed_showinfo_0 @ 0x55] color_range:unknown color_space:unknown\n"
      "[Parsed_showinfo_0 @ 0x55] n:   1 pts:  16788 pts_time:0.016788 pos:       -1 fmt:bgr0\n"
      "[Parsed_showinfo_0 @ 0x55] n:   2 pts:1033332 pts_time:1.033332 pos:       -1 fmt:bgr0";
  // Doubles are compared exactly here: 16788 units of 1/1000000 s must give 16.788 ms.
  EXPECT_EQ(ShowinfoTimesMs(log), (std::vector<double>{0.0, 16.788, 1033.332}));
  EXPECT_TRUE(ShowinfoTimesMs("").empty());
  // A progress line has frame= and time= but no pts, so it yields nothing.
  EXPECT_TRUE(ShowinfoTimesMs("frame=  900 fps= 60 q=-0.0 Lsize=  553 kB time=00:00:15.00\n").empty());
}

}  // namespace
