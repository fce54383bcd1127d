// All eigenvalues and eigenvectors of a real symmetric matrix: Householder
// reduction to tridiagonal form, then the QL algorithm with implicit shifts.
// Both procedures work in place in the caller's arrays (the leading
// dimension travels in the view), take their work space from the caller's
// scratch, allocate nothing and keep no state.  The operation sequence is
// fixed, so results, eigenvector signs included, are reproducible to the
// bit.
#pragma once

#include "core/matrix.hpp"
#include "core/workspace.hpp"
#include "eigen/status.hpp"

namespace pcoa {

// Reduces the symmetric matrix a (order n; only its diagonal and lower
// triangle are read, the upper triangle is work space) to tridiagonal form T
// and leaves in a the orthogonal Q with Q' a Q = T; diag(i) = T(i,i),
// offdiag(i) = T(i,i-1), offdiag(1) = 0.  The vectors are not read on entry.
// The scratch must hold scratch_bytes(n).  Reports interrupted, the
// reduction unfinished, when the scratch's interrupt flag is set at the
// start of a row or a group of the accumulation.
SolverStatus tred2(MatrixView a, int n, VectorView diag, VectorView offdiag, Scratch scratch);
// With the scratch's team, the reduction divides the walk of each row over
// a lower triangle of at least `rows` rows among a team of at least
// `members` (the accumulation of Q it divides always), with the same bits;
// when `timed`, it times the first such walk on one thread, and the divided
// walks against it, and keeps its remaining walks on one thread once the
// divided ones fall behind (a busy machine).  Settable by the tests so that
// the divided walk runs at small orders, with small teams and untimed too.
struct WalkDivision {
  int rows;
  int members;
  bool timed;
};
WalkDivision tridiagonal_division();
void set_tridiagonal_division_for_testing(WalkDivision d);

// Eigenvalues of the tridiagonal matrix (diag, offdiag as tred2 leaves them)
// into diag, unsorted; every rotation is applied to z, so that column k of z
// ends as the eigenvector of diag(k) (z = Q from tred2 gives the
// eigenvectors of the original matrix).  Nothing changes when n is 1.  Each
// eigenvalue may take 50 iterations; one that needs more goes on until the
// whole decomposition has used 30 x n iterations, and then no convergence is
// reported.  Where the iteration's own test can no longer split an
// eigenvalue off (a bulge that vanishes, or an eigenvalue past its 50
// iterations: replicated objects), it goes on with a rescue that also takes
// an off-diagonal element below DBL_EPSILON times the largest row sum of
// |T| as negligible; a run that needs neither keeps its bits.  The scratch
// must hold at least SCRATCH_FIXED_BYTES; its interrupt flag is looked at
// before each iteration.
SolverStatus tqli(VectorView diag, VectorView offdiag, int n, MatrixView z, Scratch scratch);

}  // namespace pcoa
