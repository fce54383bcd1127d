// What the coordinates tell about the axes: each axis's eigenvalue, its
// share of the total, the cumulative share and the broken-stick expectation.
#pragma once

#include <vector>

#include "plot/coordinates.hpp"

namespace pcoa::plot {

struct AxisShares {
  // Indexed from 0 for axis 1.
  std::vector<double> eigenvalue;    // sum over objects of the squared coordinates
  std::vector<double> share;         // eigenvalue over the sum of all of them
  std::vector<double> cumulative;    // shares of axes 1 to j
  std::vector<double> broken_stick;  // expected share of axis j under the broken stick
  double total = 0.0;
};

// The coordinates on an axis are its eigenvector scaled by the square root
// of its eigenvalue, so the sum of squares down a column gives the
// eigenvalue back.  Throws a Failure (input error) when every coordinate is
// zero and no share can be formed.
AxisShares axis_shares(const Coordinates& c);

// b_k = (1/p) * (1/k + 1/(k+1) + ... + 1/p), k = 1..p.
std::vector<double> broken_stick(int p);

}  // namespace pcoa::plot
