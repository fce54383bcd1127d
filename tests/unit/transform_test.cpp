// Transformations of a raw data table: each function and its domain, the
// order in which values are visited, the menu's codes, and the
// "Transformed data:" block.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/transform.hpp"
#include "run/codes.hpp"
#include "textio/streams.hpp"
#include "textio/writer.hpp"

namespace {

using pcoa::DomainError;
using pcoa::MatrixView;
using pcoa::Transform;

constexpr DomainError ROOT = DomainError::root_of_negative;
constexpr DomainError LOG = DomainError::log_of_nonpositive;
constexpr DomainError OK = DomainError::none;
constexpr double LOG10_E = 0.4342944819032518;

// The transformation of a code of the menu.
Transform of(int code) { return pcoa::transformation_of_code(code); }

double transformed(double value, int code, DomainError* error = nullptr) {
  double y = value;
  const pcoa::DomainCheck check = pcoa::transform(MatrixView{&y, 1}, 1, 1, of(code));
  if (error != nullptr) *error = check.error;
  return y;
}

// One value through one code: the value it becomes, or the domain error it
// reports (the value then left as it was).
struct ValueCase {
  double value;
  int code;
  DomainError error;
  double expected;
};

TEST(TransformTest, EachCodeOnZeroNegativeAndOrdinaryValues) {
  const ValueCase cases[] = {
      // Square root; codes above 6 act as code 1.
      {6.25, 1, OK, 2.5},
      {0.0, 1, OK, 0.0},
      {-0.5, 1, ROOT, 0.0},
      {-1.0, 1, ROOT, 0.0},
      {6.25, 7, OK, 2.5},
      {6.25, 9, OK, 2.5},
      {0.0, 9, OK, 0.0},
      {-0.5, 9, ROOT, 0.0},
      {6.25, 1000, OK, 2.5},
      // No transformation below code 1.
      {-0.5, 0, OK, -0.5},
      {-0.5, -3, OK, -0.5},
      // Fourth root.
      {0.0625, 2, OK, 0.5},
      {81.0, 2, OK, 3.0},
      {0.0, 2, OK, 0.0},
      {-0.5, 2, ROOT, 0.0},
      {-1.0, 2, ROOT, 0.0},
      // Natural logarithm.
      {10.0, 3, OK, 2.302585092994046},
      {1.0, 3, OK, 0.0},
      {0.0, 3, LOG, 0.0},
      {-0.5, 3, LOG, 0.0},
      {-1.0, 3, LOG, 0.0},
      // Natural logarithm of 1 + y.
      {9.0, 4, OK, 2.302585092994046},
      {0.0, 4, OK, 0.0},
      {-0.5, 4, OK, -0.6931471805599453},
      {-1.0, 4, LOG, 0.0},
      {-1.5, 4, LOG, 0.0},
      // Base-10 logarithm.
      {1000.0, 5, OK, 3.0},
      {0.5, 5, OK, -0.3010299956639812},
      {0.0, 5, LOG, 0.0},
      {-0.5, 5, LOG, 0.0},
      {-1.0, 5, LOG, 0.0},
      // Base-10 logarithm of 1 + y.
      {999.0, 6, OK, 3.0},
      {0.0, 6, OK, 0.0},
      {-0.5, 6, OK, -0.3010299956639812},
      {-1.0, 6, LOG, 0.0},
      {-2.0, 6, LOG, 0.0},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.value << ", code " << c.code);
    DomainError error = OK;
    const double got = transformed(c.value, c.code, &error);
    EXPECT_EQ(error, c.error);
    if (c.error == OK) {
      EXPECT_NEAR(got, c.expected, 4e-16 * std::fabs(c.expected));
    } else {
      EXPECT_EQ(got, c.value);
    }
  }
}

TEST(TransformTest, BaseTenLogarithmIsTheNaturalOneTimesLog10E) {
  // Values for which a dedicated base-10 function gives a different last bit.
  const double values[] = {0.37, 4.07, 6.66, 1.48, 4.44, 6.29, 123.456};
  int differ = 0;
  for (double v : values) {
    SCOPED_TRACE(v);
    const double code5 = std::log(v) * LOG10_E;
    const double code6 = std::log(1.0 + v) * LOG10_E;
    if (code5 != std::log10(v) || code6 != std::log10(1.0 + v)) ++differ;
    const double got5 = transformed(v, 5);
    const double got6 = transformed(v, 6);
    EXPECT_EQ(std::memcmp(&got5, &code5, sizeof got5), 0) << got5 << " vs " << code5;
    EXPECT_EQ(std::memcmp(&got6, &code6, sizeof got6), 0) << got6 << " vs " << code6;
  }
  ASSERT_GT(differ, 0) << "no value tells the two ways apart";
}

TEST(TransformTest, FourthRootIsThePowerFunction) {
  // Values for which two square roots in a row round differently.
  const double values[] = {1.85, 7.77, 12.21, 12.95, 13.32, 2.0};
  int differ = 0;
  for (double v : values) {
    SCOPED_TRACE(v);
    const double want = std::pow(v, 0.25);
    if (want != std::sqrt(std::sqrt(v))) ++differ;
    const double got = transformed(v, 2);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << got << " vs " << want;
  }
  ASSERT_GT(differ, 0) << "no value tells the two ways apart";
}

TEST(TransformTest, WholeTableInPlaceWithLeadingDimension) {
  // 2 x 3 table in storage with leading dimension 4; the padding rows must
  // stay as they are.
  const int ld = 4;
  std::vector<double> y(ld * 3, -7.0);
  MatrixView v{y.data(), ld};
  const double raw[2][3] = {{1.0, 4.0, 9.0}, {16.0, 0.25, 0.0}};
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 3; ++j) v(i, j) = raw[i - 1][j - 1];
  EXPECT_FALSE(pcoa::transform(v, 2, 3, Transform::sqrt).failed());
  const double want[2][3] = {{1.0, 2.0, 3.0}, {4.0, 0.5, 0.0}};
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(v(i, j), want[i - 1][j - 1]) << i << "," << j;
  for (int j = 1; j <= 3; ++j) {
    EXPECT_EQ(v(3, j), -7.0);
    EXPECT_EQ(v(4, j), -7.0);
  }
}

TEST(TransformTest, StopsAtFirstBadValueInRowOrder) {
  // 3 x 2 table; the first bad value met row by row is (2,2).  Rows before
  // it are transformed, (2,1) too; row 3 is untouched, which a column-wise
  // visit would not leave so.
  const int ld = 3;
  std::vector<double> y(ld * 2);
  MatrixView v{y.data(), ld};
  const double raw[3][2] = {{4.0, 9.0}, {16.0, -1.0}, {25.0, 36.0}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 2; ++j) v(i, j) = raw[i - 1][j - 1];

  const pcoa::DomainCheck check = pcoa::transform(v, 3, 2, Transform::sqrt);
  EXPECT_EQ(check.error, ROOT);
  EXPECT_EQ(check.row, 2);
  EXPECT_EQ(check.column, 2);
  const double want[3][2] = {{2.0, 3.0}, {4.0, -1.0}, {25.0, 36.0}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 2; ++j) EXPECT_EQ(v(i, j), want[i - 1][j - 1]) << i << "," << j;
}

// The table transformed and shown on the console as the dialogue shows it
// under intermediate printing.
std::string console_output_of(MatrixView y, int n, int nvar, int code) {
  pcoa::connect_console();
  pcoa::flush_console();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(pcoa::transform(y, n, nvar, of(code)).failed());
  pcoa::titled_matrix(pcoa::UNIT_CONSOLE_OUT, "Transformed data:", y, n, nvar);
  pcoa::flush_console();
  return testing::internal::GetCapturedStdout();
}

TEST(TransformTest, IntermediatePrintingShowsTransformedTable) {
  // Two objects of 10 variables: each row takes a line of 8 values and a
  // line of 2.
  const int ld = 5;
  std::vector<double> y(ld * 10, 0.0);
  MatrixView v{y.data(), ld};
  const double raw[2][10] = {
      {1.0, 4.0, 9.0, 16.0, 25.0, 36.0, 49.0, 64.0, 81.0, 100.0},
      {0.0, 0.25, 6.25, 100.0, 0.01, 1.0e6, 0.0004, 12.25, 0.09, 2.0},
  };
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 10; ++j) v(i, j) = raw[i - 1][j - 1];
  const std::string got = console_output_of(v, 2, 10, 1);
  const std::string want =
      "\n"
      " Transformed data:\n"
      "    1.00000   2.00000   3.00000   4.00000   5.00000   6.00000   7.00000   8.00000\n"
      "    9.00000  10.00000\n"
      "    0.00000   0.50000   2.50000  10.00000   0.100001000.00000   0.02000   3.50000\n"
      "    0.30000   1.41421\n";
  EXPECT_EQ(got, want);
}

}  // namespace
