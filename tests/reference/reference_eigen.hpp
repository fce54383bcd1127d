// Straightforward transcriptions of the eigen-solvers, kept for the tests
// only: each loop runs in the order in which the algorithm is written, with
// no reshaping for the cache.  The program's own kernels must give the same
// bits, and the bitwise tests compare them with these.
#pragma once

#include "core/matrix.hpp"

namespace pcoa::reference {

// What the QL or QR iteration spent: the most iterations one eigenvalue (or
// pair) took, and the iterations of the whole reduction.
struct Iterations {
  int most = 0;
  int total = 0;
  // tqli: whether the rescue started, and how many sweeps ended where
  // their bulge vanished.
  bool rescued = false;
  int vanished = 0;
};

// Householder reduction of the symmetric a (diagonal and lower triangle
// read) to tridiagonal form, Q left in a.
void tred2(MatrixView a, int n, VectorView diag, VectorView offdiag);
// QL iteration with implicit shifts; every rotation applied to z.  False
// when the iterations allowed ran out.
bool tqli(VectorView diag, VectorView offdiag, int n, MatrixView z, Iterations* spent = nullptr);

// Balancing by powers of 2.
void balanc(MatrixView a, int n);
// Reduction to upper Hessenberg form by elimination with row pivoting.
void elmhes(MatrixView a, int n);
// QR algorithm with implicit double shifts on the Hessenberg matrix.  False
// when the iterations allowed ran out.
bool hqr(MatrixView a, int n, VectorView wr, VectorView wi, Iterations* spent = nullptr);

}  // namespace pcoa::reference
