// The rounding helpers, the processor's form and the portable one, against
// std::nearbyint (halves to even in the default rounding mode): every half and
// quarter step in a wide range, the edges of the range where the shortcut
// applies, and random values of every scale.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/Numeric.h"

namespace {

TEST(RoundHalfEvenTest, AgreesWithNearbyint) {
  std::vector<double> values;
  for (int k = -300000; k <= 300000; ++k) values.push_back(k * 0.25);
  for (double edge : {4503599627370496.0, 2147483647.0, 1073741824.5, 0.49999999999999994, 2.5000000000000004}) {
    for (double v : {edge, std::nextafter(edge, 0.0), std::nextafter(edge, 1e300)}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  std::mt19937_64 engine(7);
  for (int i = 0; i < 200000; ++i) {
    const double v = std::ldexp(std::uniform_real_distribution<double>(-1.0, 1.0)(engine), i % 32);
    values.push_back(v);
  }
  for (double v : values) {
    if (std::fabs(v) >= 2147483647.0) continue;  // outside int32_t
    const int32_t expected = static_cast<int32_t>(std::nearbyint(v));
    ASSERT_EQ(RoundHalfEven(v), expected) << v;
    ASSERT_EQ(RoundHalfEvenPortable(v), expected) << v;
    const float f = static_cast<float>(v);
    const int32_t expectedF = static_cast<int32_t>(std::nearbyintf(f));
    ASSERT_EQ(RoundHalfEvenF(f), expectedF) << f;
    ASSERT_EQ(RoundHalfEvenPortableF(f), expectedF) << f;
  }
  for (float f : {8388608.0f, 8388607.5f, 16777215.0f, 0.49999997f, -8388607.5f, 12582912.5f}) {
    EXPECT_EQ(RoundHalfEvenF(f), static_cast<int32_t>(std::nearbyintf(f))) << f;
    EXPECT_EQ(RoundHalfEvenPortableF(f), static_cast<int32_t>(std::nearbyintf(f))) << f;
  }
}

}  // namespace
