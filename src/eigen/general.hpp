// All eigenvalues, real and complex, of a general real matrix: balancing,
// reduction to upper Hessenberg form, then the QR algorithm with implicit
// double shifts.  The matrix is destroyed.
#pragma once

#include "textio/matrix.hpp"

namespace pcoa {

// Balances a by a diagonal similarity whose factors are powers of 2.
void balanc(MatrixView a, int n);

// Reduces a to upper Hessenberg form by elimination with row pivoting; the
// multipliers stay below the subdiagonal.
void elmhes(MatrixView a, int n);

// Eigenvalues of the Hessenberg matrix a into wr (real parts) and wi
// (imaginary parts), each at the position where it split off.  Ends the run
// with "Too many iterations in HQR" after 30 iterations on one eigenvalue.
void hqr(MatrixView a, int n, VectorView wr, VectorView wi);

}  // namespace pcoa
