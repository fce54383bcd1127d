// Distance coefficients computed from a raw data table.
#pragma once

#include "textio/matrix.hpp"

namespace pcoa {

// Fills the n x n matrix dist from the n x nvar table x with coefficient
// coef: 1 Bray-Curtis, 2 sqrt(Bray-Curtis), 3 chi-square, 4 Hellinger,
// 5 Euclidean.  dist ends symmetric with a zero diagonal; x is not changed.
// colsum and rowsum receive the column and row totals (codes 3 and 4 only;
// otherwise untouched).  Codes 3 and 4 end the run with a stop when an
// object's values sum to zero, or when a root of a negative value would be
// needed.
void distance(MatrixView x, MatrixView dist, VectorView colsum, VectorView rowsum, int n, int nvar,
              int coef);

}  // namespace pcoa
