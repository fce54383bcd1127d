// All eigenvalues, real and complex, of a general real matrix: balancing,
// reduction to upper Hessenberg form, then the QR algorithm with implicit
// double shifts.  Called in that order on the same matrix, which is
// destroyed; no eigenvectors are formed.  The procedures work in place (the
// leading dimension travels in the view), allocate nothing and keep no
// state; the operation sequence is fixed, so wr and wi are reproducible to
// the bit.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/matrix.hpp"
#include "core/workspace.hpp"
#include "eigen/status.hpp"

namespace pcoa {

// Balances a by a diagonal similarity whose factors are powers of 2, sweep
// after sweep until a sweep scales nothing (test factor: 0.95 in single
// precision, widened).  The factors are not kept.  The scratch must hold
// balance_scratch_bytes(n).  Reports interrupted, the balancing unfinished,
// when the scratch's interrupt flag is set at the start of a block of rows.
SolverStatus balanc(MatrixView a, int n, Scratch scratch);
std::size_t balance_scratch_bytes(int n);

// Reduces a to upper Hessenberg form by elimination with row pivoting; the
// multipliers stay below the subdiagonal (hqr never reads them).  Reports
// interrupted, the reduction unfinished, when the flag is set at the start
// of a step.
SolverStatus elmhes(MatrixView a, int n, const std::atomic<bool>* interrupt = nullptr);
// The same with the scratch's interrupt flag and team: the row and column
// operations of each step with a large enough trailing matrix are divided
// among the team by rows and, with a team that the memory holds back, the
// row updates of groups of such steps written back once, with the same
// bits.  With a team the scratch must hold
// elimination_scratch_bytes(n); without one it is not used.
SolverStatus elmhes(MatrixView a, int n, Scratch scratch);
std::size_t elimination_scratch_bytes(int n);

// Eigenvalues of the Hessenberg matrix a into wr (real parts) and wi
// (imaginary parts), each at the position where it split off, from the
// bottom up; a complex pair takes positions k, k+1 with the same real part
// and the negative imaginary part first.  Each eigenvalue or pair may take
// 30 iterations, with exceptional shifts at its 10th and 20th; one that
// needs more goes on, with an exceptional shift at every tenth iteration,
// until the whole reduction has used 30 x max(10, n) iterations, and then no
// convergence is reported.  The scratch must hold scratch_bytes(n / 2); its
// interrupt flag is looked at before each iteration.
SolverStatus hqr(MatrixView a, int n, VectorView wr, VectorView wi, Scratch scratch);
// With the scratch's team, the sweeps over an active part of sweep_order
// rows or more divide their work far from the diagonal among the team, with
// the same bits.

// The smallest work that elmhes and hqr divide among a team: a step of the
// elimination whose trailing matrix (order times the columns right of the
// pivot column) holds elimination_elements elements or more (from which
// size, with a team or without, the rows above the pivots of a group of
// steps are also left to the group's end), with a team
// of at least bound_members (one that the memory holds back) its row
// updates left pending and its rows taken in pieces; a sweep of at least
// sweep_order rows with a team of at least sweep_members.  Settable by the
// tests so that the divided forms run at small orders too.
struct Division {
  std::int64_t elimination_elements;
  int bound_members;
  int sweep_order;
  int sweep_members;
};
Division team_division();
void set_team_division_for_testing(Division d);

}  // namespace pcoa
