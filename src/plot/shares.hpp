// What the coordinates tell about the axes: each axis's eigenvalue, its
// share of the total, the cumulative share and the broken-stick expectation.
#pragma once

#include <string_view>
#include <vector>

#include "plot/coordinates.hpp"

namespace pcoa::plot {

struct AxisShares {
  // Indexed from 0 for axis 1.
  std::vector<double> eigenvalue;  // sum over objects of the squared coordinates
  // The derived figures of shared/figures.hpp, for the axes drawn.
  std::vector<double> share;
  std::vector<double> cumulative;
  std::vector<double> broken_stick;
};

// The coordinates on an axis are its eigenvector scaled by the square root
// of its eigenvalue, so the sum of squares down a column gives the
// eigenvalue back.  Throws a Failure (input error) when every coordinate is
// zero and no share can be formed.
AxisShares axis_shares(const Coordinates& c);

// The figures of the eigenvalues, largest first, for their first axes;
// name is the file they come from, for the message when none is positive.
AxisShares shares_of(const std::vector<double>& eigenvalues, int axes, std::string_view name);

}  // namespace pcoa::plot
