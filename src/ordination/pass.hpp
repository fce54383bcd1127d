// One pass of the analysis: matrix A, centring, eigen-decomposition,
// ordered eigenvalues, principal coordinates and their checks, and in pass 1
// the decision on a correction.
#pragma once

#include "ordination/gower.hpp"
#include "textio/matrix.hpp"

namespace pcoa {

// Everything a pass reads and writes; all storage belongs to the caller.
struct PassState {
  MatrixView d;        // distances, never changed
  MatrixView alpha;    // matrix A, centred matrix, eigenvectors, coordinates
  double* delta1;      // room for MAX_SPECIAL x MAX_SPECIAL doubles
  VectorView eigval;
  VectorView offdiag;
  VectorView colmean;
  VectorView row;      // a row buffer for permuting the eigenvectors
  int* order;          // the permutation of the ordering, 1-based values
  VectorView wr;       // eigenvalues of the Special matrix
  VectorView wi;
  int n;
  int kind;            // negative: intermediate printing
  int results;         // the results stream
  Correction correction;  // ipass, method, lambda, c2
};

// Runs the next pass: raises ipass, writes the pass to the results stream.
void run_pass(PassState& s);

// Orders eigval(1..n) decreasingly by straight insertion; order(j) ends as
// the original position of the j-th value.
void order_eigenvalues(VectorView eigval, int* order, int n);

// The number of trailing eigenvalues that count as zero: |value| <= 5.0e-6
// with a correction method, value <= 5.0e-6 without (method 3).
int count_skipped(VectorView eigval, int n, int method);

// Single-precision tolerances of the analysis, widened to double.
inline constexpr double EIGEN_TOLERANCE = static_cast<double>(5.0e-6f);
inline constexpr float TRACE_TOLERANCE = 1.0e-5f;

}  // namespace pcoa
