#include "ordination/cailliez.hpp"

#include <cmath>

#include "eigen/general.hpp"
#include "ordination/gower.hpp"

namespace pcoa {

void store_delta1(const Workspace& ws, int n) {
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) ws.delta1(i, j) = ws.alpha(i, j) + ws.alpha(i, j);
  }
}

CailliezConstant cailliez_constant(Workspace& ws, int n, const Options& options,
                                   Observer& observer) {
  const bool intermediate = options.intermediate;
  // Two views of one storage: delta1 and then delta2 with the leading
  // dimension ld, the Special matrix with 2 ld.  The n x n block of the
  // narrow view ends before column n + 1 of the wide one, and each block is
  // copied out before the wide view overwrites it.
  const MatrixView narrow = ws.delta1;
  const MatrixView special = ws.special;
  const auto show = [&](Stage stage, MatrixView m, int order) {
    if (intermediate) observer.matrix(stage, m, order);
  };

  observer.special_matrix_begins();
  show(Stage::delta1, narrow, n);
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) special(i, n + j) = narrow(i, j);
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) narrow(i, j) = -(ws.d(i, j) * 0.5);
  }
  show(Stage::delta2, narrow, n);
  gower(narrow, ws.colmean, n, ws.scratch.team);
  show(Stage::delta2_centred, narrow, n);
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) narrow(i, j) = -(narrow(i, j) * 4.0);
  }
  show(Stage::delta2_scaled, narrow, n);
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) special(n + i, n + j) = narrow(i, j);
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) special(i, j) = 0.0;
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) special(n + i, j) = i == j ? -1.0 : 0.0;
  }
  show(Stage::special, special, 2 * n);

  CailliezConstant result;
  result.status = balanc(special, 2 * n, ws.scratch);
  if (result.status == SolverStatus::converged) result.status = elmhes(special, 2 * n, ws.scratch);
  if (result.status == SolverStatus::converged) {
    result.status = hqr(special, 2 * n, ws.wr, ws.wi, ws.scratch);
  }
  if (result.status != SolverStatus::converged) return result;

  // The largest real part; of equal ones the first in the solver's order.
  int chosen = 0;
  for (int k = 1; k <= 2 * n; ++k) {
    if (ws.wr(k) > result.c2) {
      result.c2 = ws.wr(k);
      chosen = k;
    }
  }
  // An imaginary part counts when it is not 0, or, scale-free, when it
  // exceeds what rounding gives the two halves of a double real eigenvalue.
  double imaginary_tolerance = 0.0;
  if (options.scale_free) {
    for (int k = 1; k <= 2 * n; ++k) {
      imaginary_tolerance = std::fmax(imaginary_tolerance, std::hypot(ws.wr(k), ws.wi(k)));
    }
    imaginary_tolerance = IMAGINARY_TOLERANCE * imaginary_tolerance;
  }
  result.complex = chosen > 0 && std::fabs(ws.wi(chosen)) > imaginary_tolerance;
  if (result.complex) result.imaginary = ws.wi(chosen);
  if (intermediate || result.complex)
    observer.special_eigenvalues(ws.wr, ws.wi, 2 * n, result.complex);
  observer.cailliez_constant(result.c2);
  return result;
}

void cailliez_matrix_a(MatrixView d, MatrixView a, int n, double c2) {
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) {
      double t = d(i, j) + c2;
      a(i, j) = -(0.5 * t * t);
    }
  }
  for (int i = 1; i <= n; ++i) a(i, i) = 0.0;
}

}  // namespace pcoa
