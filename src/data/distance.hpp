// Distance coefficients computed from a raw data table.
#pragma once

#include "core/matrix.hpp"
#include "data/domain.hpp"

namespace pcoa {

enum class Coefficient { bray_curtis, sqrt_bray_curtis, chi_square, hellinger, euclidean };

// Fills the n x n matrix dist from the n x nvar table x.  dist ends
// symmetric with a zero diagonal; x is not changed.  colsum and rowsum
// receive the column and row totals (chi-square and Hellinger only;
// otherwise untouched).  Chi-square and Hellinger report an object whose
// values sum to zero before any distance is computed, and a root of a
// negative value where a pair needs one (dist then holds the pairs before
// it).
DomainCheck distance(MatrixView x, MatrixView dist, VectorView colsum, VectorView rowsum, int n,
                     int nvar, Coefficient coef);

}  // namespace pcoa
