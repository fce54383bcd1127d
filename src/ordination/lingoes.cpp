/*
 * Takes the most negative eigenvalue as a shift, zero when there is none, and adds it to matrix A
 * everywhere except the zero diagonal.
 */
#include "ordination/lingoes.hpp"

namespace pcoa {

double lingoes_lambda(VectorView eigval, int n) {
  double lambda = 0.0;
  for (int j = 1; j <= n; ++j) {
    if (eigval(j) < lambda) lambda = eigval(j);
  }
  return lambda;
}

void lingoes_matrix_a(MatrixView d, MatrixView a, int n, double lambda) {
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) a(i, j) = -(0.5 * d(i, j) * d(i, j)) + lambda;
  }
  for (int i = 1; i <= n; ++i) a(i, i) = 0.0;
}

}  // namespace pcoa
