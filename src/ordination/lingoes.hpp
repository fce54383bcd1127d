// The Lingoes correction: d'(i,j) = sqrt(d(i,j)^2 + 2 c1), c1 minus the most
// negative eigenvalue of the uncorrected analysis.
#pragma once

#include "core/matrix.hpp"

namespace pcoa {

// The most negative of eigval(1..n), or 0 when none is negative: lambda,
// which is -c1.
double lingoes_lambda(VectorView eigval, int n);

// Matrix A of the corrected distances: -0.5 d'(i,j)^2 = -0.5 d(i,j)^2 +
// lambda, then a zero diagonal.
void lingoes_matrix_a(MatrixView d, MatrixView a, int n, double lambda);

}  // namespace pcoa
