#include "eigen/general.hpp"
#include "ordination/corrections.hpp"
#include "textio/writer.hpp"

namespace pcoa {

void store_delta1(PassState& s) {
  MatrixView delta1{s.delta1, MAX_OBJECTS};
  for (int j = 1; j <= s.n; ++j) {
    for (int i = 1; i <= s.n; ++i) delta1(i, j) = s.alpha(i, j) + s.alpha(i, j);
  }
}

void cailliez_constant(PassState& s) {
  const int n = s.n;
  const bool print = s.kind < 0;
  // Two views of one storage: delta1 and then delta2 with leading dimension
  // MAX_OBJECTS, the Special matrix with MAX_SPECIAL.  The n x n block of the
  // narrow view ends before column n + 1 of the wide one, and each block is
  // copied out before the wide view overwrites it.
  MatrixView narrow{s.delta1, MAX_OBJECTS};
  MatrixView special{s.delta1, MAX_SPECIAL};

  list_write(s.results, {"*** Create Special matrix and find its largest ", "eigenvalue ***"});
  if (print) titled_matrix(s.results, "Matrix delta1 (pxp) = 2 alpha (Gower-centred)", narrow, n, n);
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) special(i, n + j) = narrow(i, j);
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) narrow(i, j) = -(s.d(i, j) * 0.5);
  }
  if (print) titled_matrix(s.results, "Matrix delta2 = [-0.5 d]", narrow, n, n);
  gower(narrow, s.colmean, n);
  if (print) titled_matrix(s.results, "Matrix delta2 (Gower-centred)", narrow, n, n);
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) narrow(i, j) = -(narrow(i, j) * 4.0);
  }
  if (print) {
    titled_matrix(s.results, "Matrix delta2 (pxp) = -4 delta2 (Gower-centred)", narrow, n, n);
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) special(n + i, n + j) = narrow(i, j);
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) special(i, j) = 0.0;
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) special(n + i, j) = i == j ? -1.0 : 0.0;
  }
  if (print) titled_matrix(s.results, "Special matrix (2px2p)", special, 2 * n, 2 * n);

  balanc(special, 2 * n);
  elmhes(special, 2 * n);
  hqr(special, 2 * n, s.wr, s.wi);

  // The largest real part; of equal ones the first in the solver's order.
  double& c2 = s.correction.c2;
  int chosen = 0;
  for (int k = 1; k <= 2 * n; ++k) {
    if (s.wr(k) > c2) {
      c2 = s.wr(k);
      chosen = k;
    }
  }
  bool complex = chosen > 0 && s.wi(chosen) != 0.0;
  if (complex) {
    empty_line(s.results);
    list_write(s.results, {"WARNING: the largest eigenvalue of the ", "Special matrix"});
    list_write(s.results, {"is complex. This may not be the correction ", "that you want."});
    list_write(s.results,
               {"Here is the list of eigenvalues (real and imaginary ", "portions)."});
  }
  if (print || complex) {
    empty_line(s.results);
    list_write(s.results, {"Real portion of eigenvalues of Special matrix"});
    row_statement(s.results, &s.wr(1), 2 * n);
    empty_line(s.results);
    list_write(s.results, {"Imaginary portion of eigenvalues of ", "Special matrix"});
    row_statement(s.results, &s.wi(1), 2 * n);
  }
  value_line(s.results, true, " The largest eigenvalue of the Special matrix is", c2, 15, 10);
}

}  // namespace pcoa
