// The Cailliez correction: d'(i,j) = d(i,j) + c2 off the diagonal, c2 the
// largest real eigenvalue of the Special matrix
//   [ 0   2 alpha            ]
//   [ -I  -4 delta2 (centred) ]
// of order 2n, alpha the Gower-centred matrix of pass 1 and delta2 = [-0.5 d].
#pragma once

#include "core/matrix.hpp"
#include "core/workspace.hpp"
#include "eigen/status.hpp"
#include "ordination/analysis.hpp"

namespace pcoa {

// delta1 = 2 alpha, kept in ws.delta1 from the centring of pass 1 until the
// Special matrix is built.
void store_delta1(const Workspace& ws, int n);

struct CailliezConstant {
  SolverStatus status = SolverStatus::converged;  // of hqr on the Special matrix
  double c2 = 0.0;
  bool complex = false;    // the largest real part belongs to a complex pair
  double imaginary = 0.0;  // its imaginary part then
};

// Builds the Special matrix from delta1 and ws.d, finds its eigenvalues into
// ws.wr and ws.wi and takes the largest real part as c2 (0 when none is
// positive).  Tells the observer as it goes (the matrices under
// options.intermediate); options.scale_free sets how large an imaginary
// part must be to count.
CailliezConstant cailliez_constant(Workspace& ws, int n, const Options& options,
                                   Observer& observer);

// Matrix A of the corrected distances: -0.5 (d(i,j) + c2)^2, then a zero
// diagonal.
void cailliez_matrix_a(MatrixView d, MatrixView a, int n, double c2);

}  // namespace pcoa
