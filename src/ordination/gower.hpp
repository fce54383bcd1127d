// Matrix A = [-0.5 d^2] of the uncorrected distances, and Gower's double
// centring.
#pragma once

#include "core/matrix.hpp"
#include "core/team.hpp"

namespace pcoa {

// a = -0.5 d(i,j)^2, then a zero diagonal.
void form_matrix_a(MatrixView d, MatrixView a, int n);

// Centres a in place: a(j,k) = a(j,k) - mean(j) - mean(k) + grand mean, the
// column means standing for the row means.  colmean receives the means.
// With a team, its members take whole columns, with the same bits.
void gower(MatrixView a, VectorView colmean, int n, Team* team = nullptr);

// Whether every element of the leading n x n block of a is a finite number.
// Distances whose squares or sums overflow leave an infinity or a NaN in
// the centred matrix, on which no eigen-solver can converge.
bool all_finite(MatrixView a, int n);

}  // namespace pcoa
