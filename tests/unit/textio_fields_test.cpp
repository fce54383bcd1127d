#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "textio/fields.hpp"

namespace {

std::string fixed(double v, int w, int d) {
  std::string s(static_cast<std::size_t>(w), '?');
  pcoa::fixed_field(s.data(), v, w, d);
  return s;
}

struct FixedCase {
  double value;
  int w;
  int d;
  const char* text;
};

TEST(FixedField, RendersEveryRule) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const FixedCase cases[] = {
      {1.0, 10, 5, "   1.00000"},
      {-0.25, 10, 5, "  -0.25000"},
      {0.5, 7, 5, "0.50000"},
      {-0.5, 7, 5, "-.50000"},  // one column too wide: the zero goes
      {0.5, 6, 5, ".50000"},
      {-0.5, 6, 5, "******"},            // still too wide
      {-0.000001, 10, 5, "   0.00000"},  // all digits zero: no minus sign
      {-0.0, 10, 5, "   0.00000"},
      {-0.000004, 10, 5, "   0.00000"},
      {-0.000005, 10, 5, "  -0.00001"},  // just above the tie in binary
      {-0.000006, 10, 5, "  -0.00001"},
      {10000.0, 10, 5, "**********"},
      {-1000.0, 10, 5, "**********"},
      {9999.99999, 10, 5, "9999.99999"},
      {-999.99999, 10, 5, "-999.99999"},
      {9999.999995, 10, 5, "**********"},  // rounds up to 10000.00000
      {0.0, 15, 10, "   0.0000000000"},
      {-0.0123456789, 15, 10, "  -0.0123456789"},
      {1.5, 15, 10, "   1.5000000000"},
      {3.0, 10, 2, "      3.00"},
      {0.125, 10, 2, "      0.12"},  // an exact tie rounds to even
      {0.375, 10, 2, "      0.38"},
      {2.675, 10, 2, "      2.67"},  // 2.675 lies below the tie in binary
      {-86399.0, 10, 2, " -86399.00"},
      {1e300, 10, 5, "**********"},
      {nan, 10, 5, "**********"},
      {inf, 10, 5, "**********"},
      {-inf, 15, 10, "***************"},
  };
  for (const FixedCase& c : cases) {
    EXPECT_EQ(fixed(c.value, c.w, c.d), c.text) << c.value << " in " << c.w << "." << c.d;
  }
}

TEST(IntegerField, RightJustifiesOrFillsWithStars) {
  std::string s(5, '?');
  pcoa::integer_field(s.data(), 400, 5);
  EXPECT_EQ(s, "  400");
  pcoa::integer_field(s.data(), -12, 5);
  EXPECT_EQ(s, "  -12");
  pcoa::integer_field(s.data(), 123456, 5);
  EXPECT_EQ(s, "*****");
  pcoa::integer_field(s.data(), -1234, 5);
  EXPECT_EQ(s, "-1234");
}

}  // namespace

namespace {

// The field must round exactly as the standard fixed-point conversion does,
// for any value: random magnitudes, and values at or next to halfway points.
TEST(FixedField, RoundsAsTheStandardConversion) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-12, 6);
  std::vector<double> values;
  for (int i = 0; i < 200000; ++i) values.push_back(mantissa(rng) * std::pow(10.0, exponent(rng)));
  for (long long k = -200000; k <= 200000; k += 7) {
    double tie = (static_cast<double>(k) + 0.5) / 100000.0;
    values.push_back(tie);
    values.push_back(std::nextafter(tie, 1e9));
    values.push_back(std::nextafter(tie, -1e9));
  }
  for (double v : {0.125, 0.375, 2.5e-6, 99999.999995, 1.0 / 3.0, -2.675}) values.push_back(v);
  for (int d : {2, 5, 10}) {
    const int w = 15;
    for (double v : values) {
      char want[400];
      int n = std::snprintf(want, sizeof want, "%#.*f", d, v);
      std::string expected(want, static_cast<std::size_t>(n));
      // The field's own rules on top of the conversion.
      if (expected[0] == '-' && expected.find_first_of("123456789") == std::string::npos) {
        expected.erase(0, 1);
      }
      if (static_cast<int>(expected.size()) > w) {
        expected = std::string(static_cast<std::size_t>(w), '*');
      } else {
        expected = std::string(static_cast<std::size_t>(w) - expected.size(), ' ') + expected;
      }
      ASSERT_EQ(fixed(v, w, d), expected) << v << " with " << d << " decimals";
    }
  }
}

}  // namespace
