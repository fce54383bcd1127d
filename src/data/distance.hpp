// Distance coefficients computed from a raw data table.
#pragma once

#include <atomic>

#include "core/matrix.hpp"
#include "core/team.hpp"
#include "data/domain.hpp"

namespace pcoa {

enum class Coefficient { bray_curtis, sqrt_bray_curtis, chi_square, hellinger, euclidean };

// Fills the n x n matrix dist from the n x nvar table x.  dist ends
// symmetric with a zero diagonal; x is not changed.  colsum and rowsum
// receive the column and row totals (chi-square and Hellinger only;
// otherwise untouched).  Chi-square and Hellinger report an object whose
// values sum to zero before any distance is computed, and the first root of
// a negative value, in the order of the pairs (1,2), (1,3) ... (2,3) ...,
// where a pair needs one (dist then holds the pairs before it, and with a
// team perhaps some after it).  With a team the pairs are divided among its
// members by rows, each pair computed as on one thread.  Where interrupt is
// given, each row of pairs first looks at it: once it is set, the rows not
// begun are left and the check says interrupted (dist is then incomplete).
// The flag changes no value that is computed.
DomainCheck distance(MatrixView x, MatrixView dist, VectorView colsum, VectorView rowsum, int n,
                     int nvar, Coefficient coef, Team* team = nullptr,
                     const std::atomic<bool>* interrupt = nullptr);

}  // namespace pcoa
