// Descriptors of the objects (species counts, measurements) placed on the
// axes of an ordination, by the two usual definitions.
//
// x holds the coordinates of the n objects on k axes (column by column,
// from 1); y the n x p descriptors, row by row ((i, j) at i * p + j, from
// 0); the scores of descriptor j on axis a go to out[j * k + a - 1].
#pragma once

#include "core/matrix.hpp"

namespace pcoa {

// The weighted average of the coordinates, weighted by the descriptor:
//   wa(j, a) = (sum_i y(i, j) x(i, a)) / (sum_i y(i, j)),
// both sums taken over i in order.  A descriptor with a negative value, a
// value that is not finite, or a sum of zero has no weighted average: its
// scores are NaN.  Returns how many descriptors have none.
int weighted_averages(MatrixView x, int n, int k, const double* y, int p, double* out);

// The projection of the descriptors in the space of the axes:
//   u(j, a) = sqrt(n - 1) s(j, a) / sqrt(e_a),
//   s(j, a) = (1 / (n - 1)) sum_i (y(i, j) - mean_j) z(i, a),
// where z(., a) is axis a standardised to mean 0 and standard deviation 1
// (divisor n - 1) and e_a its eigenvalue.  An axis whose eigenvalue is not
// positive or whose coordinates are constant projects to 0.  work holds 2k
// doubles.
void biplot_projection(MatrixView x, VectorView eigval, int n, int k, const double* y, int p,
                       double* out, double* work);

}  // namespace pcoa
