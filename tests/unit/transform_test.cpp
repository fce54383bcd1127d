// Transformations of a raw data table: each function and its domain, the
// order in which values are visited, and the "Transformed data:" block.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/transform.hpp"
#include "textio/streams.hpp"

namespace {

using pcoa::MatrixView;

const char* const ROOT_STOP = "STOP Cannot take the root of negative values\\. statement executed";
const char* const LOG_STOP =
    "STOP Cannot log-transform zero or negative values\\. statement executed";
constexpr double LOG10_E = 0.4342944819032518;

// Doubles shared with a forked death-test child, so that the parent can see
// what the child did to a table before the run ended.
class SharedDoubles {
 public:
  explicit SharedDoubles(std::size_t count) : bytes_(count * sizeof(double)) {
    void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) std::abort();
    data_ = static_cast<double*>(p);
  }
  ~SharedDoubles() { munmap(data_, bytes_); }
  SharedDoubles(const SharedDoubles&) = delete;
  SharedDoubles& operator=(const SharedDoubles&) = delete;
  double* data() const { return data_; }

 private:
  std::size_t bytes_;
  double* data_;
};

double transformed(double value, int code) {
  double y = value;
  pcoa::transform(MatrixView{&y, 1}, 1, 1, 2, code);
  return y;
}

// One value through one code: the value it becomes, or the stop it causes.
struct ValueCase {
  double value;
  int code;
  const char* stop;  // nullptr: the value is transformed
  double expected;
};

TEST(TransformTest, EachCodeOnZeroNegativeAndOrdinaryValues) {
  const ValueCase cases[] = {
      // Square root; codes above 6 act as code 1.
      {6.25, 1, nullptr, 2.5},
      {0.0, 1, nullptr, 0.0},
      {-0.5, 1, ROOT_STOP, 0.0},
      {-1.0, 1, ROOT_STOP, 0.0},
      {6.25, 7, nullptr, 2.5},
      {6.25, 9, nullptr, 2.5},
      {0.0, 9, nullptr, 0.0},
      {-0.5, 9, ROOT_STOP, 0.0},
      {6.25, 1000, nullptr, 2.5},
      // Fourth root.
      {0.0625, 2, nullptr, 0.5},
      {81.0, 2, nullptr, 3.0},
      {0.0, 2, nullptr, 0.0},
      {-0.5, 2, ROOT_STOP, 0.0},
      {-1.0, 2, ROOT_STOP, 0.0},
      // Natural logarithm.
      {10.0, 3, nullptr, 2.302585092994046},
      {1.0, 3, nullptr, 0.0},
      {0.0, 3, LOG_STOP, 0.0},
      {-0.5, 3, LOG_STOP, 0.0},
      {-1.0, 3, LOG_STOP, 0.0},
      // Natural logarithm of 1 + y.
      {9.0, 4, nullptr, 2.302585092994046},
      {0.0, 4, nullptr, 0.0},
      {-0.5, 4, nullptr, -0.6931471805599453},
      {-1.0, 4, LOG_STOP, 0.0},
      {-1.5, 4, LOG_STOP, 0.0},
      // Base-10 logarithm.
      {1000.0, 5, nullptr, 3.0},
      {0.5, 5, nullptr, -0.3010299956639812},
      {0.0, 5, LOG_STOP, 0.0},
      {-0.5, 5, LOG_STOP, 0.0},
      {-1.0, 5, LOG_STOP, 0.0},
      // Base-10 logarithm of 1 + y.
      {999.0, 6, nullptr, 3.0},
      {0.0, 6, nullptr, 0.0},
      {-0.5, 6, nullptr, -0.3010299956639812},
      {-1.0, 6, LOG_STOP, 0.0},
      {-2.0, 6, LOG_STOP, 0.0},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.value << ", code " << c.code);
    if (c.stop != nullptr) {
      EXPECT_EXIT(transformed(c.value, c.code), testing::ExitedWithCode(2), c.stop);
    } else {
      EXPECT_NEAR(transformed(c.value, c.code), c.expected, 4e-16 * std::fabs(c.expected));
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
  pcoa::transform(v, 2, 3, 2, 1);
  const double want[2][3] = {{1.0, 2.0, 3.0}, {4.0, 0.5, 0.0}};
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(v(i, j), want[i - 1][j - 1]) << i << "," << j;
  for (int j = 1; j <= 3; ++j) {
    EXPECT_EQ(v(3, j), -7.0);
    EXPECT_EQ(v(4, j), -7.0);
  }
}

TEST(TransformTest, StopsAtFirstBadValueInRowOrderAndPrintsNothing) {
  // 3 x 2 table; the first bad value met row by row is (2,2).  Rows before
  // it are transformed, (2,1) too; row 3 is untouched, which a column-wise
  // visit would not leave so.
  const int ld = 3;
  SharedDoubles y(ld * 2);
  MatrixView v{y.data(), ld};
  const double raw[3][2] = {{4.0, 9.0}, {16.0, -1.0}, {25.0, 36.0}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 2; ++j) v(i, j) = raw[i - 1][j - 1];

  char path[] = "/tmp/pcoa_transform_stdout_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The child must be a fork to share the table.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        dup2(fd, STDOUT_FILENO);
        pcoa::connect_console();
        pcoa::transform(v, 3, 2, -2, 1);
      },
      testing::ExitedWithCode(2), ROOT_STOP);
  GTEST_FLAG_SET(death_test_style, style);
  struct stat st {};
  fstat(fd, &st);
  EXPECT_EQ(st.st_size, 0) << "the console received output";
  close(fd);
  unlink(path);

  const double want[3][2] = {{2.0, 3.0}, {4.0, -1.0}, {25.0, 36.0}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 2; ++j) EXPECT_EQ(v(i, j), want[i - 1][j - 1]) << i << "," << j;
}

std::string console_output_of(MatrixView y, int n, int nvar, int kind, int code) {
  pcoa::connect_console();
  pcoa::flush_console();
  testing::internal::CaptureStdout();
  pcoa::transform(y, n, nvar, kind, code);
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
  const std::string got = console_output_of(v, 2, 10, -2, 1);
  const std::string want =
      "\n"
      " Transformed data:\n"
      "    1.00000   2.00000   3.00000   4.00000   5.00000   6.00000   7.00000   8.00000\n"
      "    9.00000  10.00000\n"
      "    0.00000   0.50000   2.50000  10.00000   0.100001000.00000   0.02000   3.50000\n"
      "    0.30000   1.41421\n";
  EXPECT_EQ(got, want);
}

TEST(TransformTest, NoBlockWithoutIntermediatePrinting) {
  double y[2] = {4.0, 9.0};
  EXPECT_EQ(console_output_of(MatrixView{y, 2}, 2, 1, 2, 1), "");
  EXPECT_EQ(y[0], 2.0);
  EXPECT_EQ(y[1], 3.0);
}

}  // namespace
