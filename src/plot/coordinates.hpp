// The coordinates file: one record per object, each record the object's
// values on every axis, eight to a line, every line one blank and then
// fields of 10 characters.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace pcoa::plot {

struct Coordinates {
  int objects = 0;
  int axes = 0;
  int lines_per_object = 0;
  // Every line held eight values, so other numbers of axes per object would
  // fit the file as well; the reading took eight.
  bool ambiguous = false;
  std::vector<double> values;  // object by object: (i, j) at (i-1)*axes + (j-1)

  double operator()(int i, int j) const {
    return values[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(axes) +
                  static_cast<std::size_t>(j - 1)];
  }
};

inline constexpr int UNKNOWN_AXES = -1;

// No analysis gives a coordinate beyond this size (pcoa-batch's stay below
// 1e155), and the picture's window, ticks and ellipses are worked out
// without overflow up to it.
inline constexpr double LARGEST_COORDINATE = 1e300;
// Nor coordinates whose largest magnitude lies below this one, short of 0:
// the ticks of such a window would fall among the subnormal numbers.
inline constexpr double SMALLEST_LARGEST_COORDINATE = 1e-300;

// The power of two that brings the largest magnitude of values near 1
// (into [0.5, 1), short of it for values below 2^-1000), or 1 when every
// value is zero: multiplying by it is exact, and keeps sums, squares and
// the picture's arithmetic clear of overflow and underflow.
double unit_scale(const std::vector<double>& values);

// Reads the records from text.  The number of axes is deduced from the
// line lengths: a record ends at its first line of fewer than eight values;
// when every line holds eight, each line is one object of eight axes.
// axes_count, when not UNKNOWN_AXES, fixes the number instead and the file
// must agree with it.  name prefixes every message.  Throws a Failure
// (input error) that names the offending line.
Coordinates parse_coordinates(std::string_view name, std::string_view text,
                              int axes_count = UNKNOWN_AXES);

}  // namespace pcoa::plot
