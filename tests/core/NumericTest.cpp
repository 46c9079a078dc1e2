// The rounding helpers, the processor's form and the portable one, against
// std::nearbyint (halves to even in the default rounding mode): every half and
// quarter step in a wide range, the edges of the range where the shortcut
// applies and of int32_t, random values of every scale, and the values
// outside int32_t and NaN, which give INT32_MIN in both forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "core/Numeric.h"

namespace {

// What both forms return: the nearest integer, halves to even, when it fits
// in int32_t; INT32_MIN otherwise and for NaN.
int32_t Expected(double v) {
  const double r = std::nearbyint(v);
  return r >= -2147483648.0 && r <= 2147483647.0 ? static_cast<int32_t>(r) : INT32_MIN;
}

void ExpectBothForms(double v) {
  ASSERT_EQ(RoundHalfEven(v), Expected(v)) << v;
  ASSERT_EQ(RoundHalfEvenPortable(v), Expected(v)) << v;
  const float f = static_cast<float>(v);
  ASSERT_EQ(RoundHalfEvenF(f), Expected(f)) << f;
  ASSERT_EQ(RoundHalfEvenPortableF(f), Expected(f)) << f;
}

TEST(RoundHalfEvenTest, AgreesWithNearbyintWhereverTheResultFits) {
  std::vector<double> values;
  for (int k = -300000; k <= 300000; ++k) values.push_back(k * 0.25);
  for (double edge : {4503599627370496.0, 2147483647.0, 2147483648.0, 1073741824.5, 0.49999999999999994,
                      2.5000000000000004}) {
    for (double v : {edge, std::nextafter(edge, 0.0), std::nextafter(edge, 1e300)}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  std::mt19937_64 engine(7);
  for (int i = 0; i < 200000; ++i) {
    const double v = std::ldexp(std::uniform_real_distribution<double>(-1.0, 1.0)(engine), i % 64);
    values.push_back(v);
  }
  for (double v : values) ExpectBothForms(v);
  for (float f : {8388608.0f, 8388607.5f, 16777215.0f, 0.49999997f, -8388607.5f, 12582912.5f}) {
    EXPECT_EQ(RoundHalfEvenF(f), static_cast<int32_t>(std::nearbyintf(f))) << f;
    EXPECT_EQ(RoundHalfEvenPortableF(f), static_cast<int32_t>(std::nearbyintf(f))) << f;
  }
}

// The edges of int32_t, where a half decides whether the result fits, and
// values far outside it.
TEST(RoundHalfEvenTest, ResultsOutsideInt32GiveInt32Min) {
  constexpr double Inf = std::numeric_limits<double>::infinity();
  const std::pair<double, int32_t> cases[] = {
      {2147483646.5, 2147483646},     // to the even neighbour, inside
      {2147483647.0, INT32_MAX},      {2147483647.4, INT32_MAX},
      {2147483647.5, INT32_MIN},      // rounds to 2^31, outside
      {2147483648.0, INT32_MIN},      {-2147483648.0, INT32_MIN},  // INT32_MIN itself
      {-2147483648.5, INT32_MIN},     // to -2^31 (even), inside
      {-2147483647.5, -2147483648},   {-2147483646.5, -2147483646},
      {-2147483649.0, INT32_MIN},     {4503599627370496.0, INT32_MIN},
      {-9007199254740993.0, INT32_MIN}, {1e300, INT32_MIN},
      {-1e300, INT32_MIN},            {Inf, INT32_MIN},
      {-Inf, INT32_MIN},              {std::numeric_limits<double>::quiet_NaN(), INT32_MIN},
  };
  for (const auto& [v, expected] : cases) {
    EXPECT_EQ(RoundHalfEven(v), expected) << v;
    EXPECT_EQ(RoundHalfEvenPortable(v), expected) << v;
  }
  const std::pair<float, int32_t> casesF[] = {
      {2147483520.0f, 2147483520},  // the largest float below 2^31
      {2147483648.0f, INT32_MIN},   {-2147483648.0f, INT32_MIN},
      {-2147483904.0f, INT32_MIN},  {3e38f, INT32_MIN},
      {-std::numeric_limits<float>::infinity(), INT32_MIN},
      {std::numeric_limits<float>::quiet_NaN(), INT32_MIN},
  };
  for (const auto& [f, expected] : casesF) {
    EXPECT_EQ(RoundHalfEvenF(f), expected) << f;
    EXPECT_EQ(RoundHalfEvenPortableF(f), expected) << f;
  }
}

}  // namespace
