// Matrix A = [-0.5 d**2], formed from the distances of a pass, and Gower's
// double centring.
#pragma once

#include "textio/matrix.hpp"

namespace pcoa {

// The correction a pass forms its matrix A with.
struct Correction {
  int ipass;      // 1 or 2
  int method;     // 1 Lingoes, 2 Cailliez, 3 none
  double lambda;  // largest negative eigenvalue of pass 1 (-c1)
  double c2;      // Cailliez constant
};

// a = -0.5 d'(i,j)^2 for the distances d' of this pass, then a zero diagonal.
void form_matrix_a(MatrixView d, MatrixView a, int n, const Correction& c);

// Centres a in place: a(j,k) = a(j,k) - mean(j) - mean(k) + grand mean, the
// column means standing for the row means.  colmean receives the means.
void gower(MatrixView a, VectorView colmean, int n);

// Whether every element of the leading n x n block of a is a finite number.
// Distances whose squares or sums overflow leave an infinity or a NaN in
// the centred matrix, on which no eigen-solver can converge.
bool all_finite(MatrixView a, int n);

}  // namespace pcoa
