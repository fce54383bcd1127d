// All eigenvalues and eigenvectors of a real symmetric matrix: Householder
// reduction to tridiagonal form, then the QL algorithm with implicit shifts.
#pragma once

#include "textio/matrix.hpp"

namespace pcoa {

// Reduces the symmetric matrix a (order n; only its diagonal and lower
// triangle are read) to tridiagonal form T and leaves in a the orthogonal Q
// with Q' a Q = T; diag(i) = T(i,i), offdiag(i) = T(i,i-1), offdiag(1) = 0.
void tred2(MatrixView a, int n, VectorView diag, VectorView offdiag);

// Eigenvalues of the tridiagonal matrix (diag, offdiag) into diag, unsorted;
// every rotation is applied to z, so that column k of z ends as the
// eigenvector of diag(k).  Ends the run with "Too many iterations in TQLI"
// when one eigenvalue needs more than 50 iterations.
void tqli(VectorView diag, VectorView offdiag, int n, MatrixView z);

}  // namespace pcoa
