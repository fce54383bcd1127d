/*
 * Carries a distance matrix through one analysis pass, reusing alpha for matrix A, the centred
 * matrix, the eigenvectors and finally the scaled coordinates. Each stage overwrites the one
 * before, so the order of steps in run_pass matters. The caller's PassState also holds ipass and
 * the method, which decide in the first pass whether a correction constant is worked out. Results
 * are written as the pass proceeds.
 */
#include "ordination/pass.hpp"

#include <cmath>

#include "eigen/symmetric.hpp"
#include "ordination/corrections.hpp"
#include "textio/ending.hpp"
#include "textio/writer.hpp"

namespace pcoa {

namespace {

// Column j of alpha becomes the eigenvector of the j-th largest eigenvalue.
void permute_columns(MatrixView alpha, VectorView row, const int* order, int n) {
  for (int k = 1; k <= n; ++k) {
    // The whole row is copied first, because writing in place would destroy values that later
    // columns still have to pick up.
    for (int j = 1; j <= n; ++j) row(j) = alpha(k, j);
    for (int j = 1; j <= n; ++j) alpha(k, j) = row(order[j - 1]);
  }
}

// Each axis is scaled by the square root of its eigenvalue's magnitude,
// rounded to single precision.
void scale_columns(MatrixView alpha, VectorView eigval, int n) {
  for (int j = 1; j <= n; ++j) {
    double root = eigval(j) > 0.0 ? std::sqrt(eigval(j)) : std::sqrt(-eigval(j));
    double factor = static_cast<double>(static_cast<float>(root));
    for (int i = 1; i <= n; ++i) alpha(i, j) = alpha(i, j) * factor;
  }
}

void text_only(int unit, std::string_view text) {
  const LayoutItem layout[] = {layout_text(text)};
  fixed_write(unit, layout, {});
}

}  // namespace

// Eigenvalues 1, 3, 2 end as 3, 2, 1 with order 2, 3, 1. Equal values end in the reverse of their
// original positions.
void order_eigenvalues(VectorView eigval, int* order, int n) {
  for (int k = 1; k <= n; ++k) order[k - 1] = k;
  for (int j = 2; j <= n; ++j) {
    double t = eigval(j);
    int p = order[j - 1];
    int i = j - 1;
    for (; i >= 1; --i) {
      if (eigval(i) > t) break;
      eigval(i + 1) = eigval(i);
      order[i] = order[i - 1];
    }
    eigval(i + 1) = t;
    order[i] = p;
  }
}

int count_skipped(VectorView eigval, int n, int method) {
  int nskip = 0;
  // Counting starts at the smallest value, so eigval must already be in decreasing order. For 4,
  // 0.000001, -2 the count is 0 with method 1, since -2 stops it at once, but 2 with method 3.
  for (int k = n; k >= 1; --k) {
    bool zero = method == 3 ? eigval(k) <= EIGEN_TOLERANCE
                            : std::fabs(eigval(k)) <= EIGEN_TOLERANCE;
    if (!zero) break;
    ++nskip;
  }
  return nskip;
}

void run_pass(PassState& s) {
  const int n = s.n;
  const int out = s.results;
  int& ipass = s.correction.ipass;
  ++ipass;

  empty_line(out);
  if (ipass == 1) {
    list_write(out, {"*** Results of PCoA on the original distance matrix ***"});
  } else {
    list_write(out, {"*** Results of PcoA on corrected distance ", "matrix ***"});
  }

  form_matrix_a(s.d, s.alpha, n, s.correction);
  if (s.kind < 0) titled_matrix(out, "Matrix A = [-0.5 d**2]", s.alpha, n, n);
  gower(s.alpha, s.colmean, n);
  if (s.kind < 0) titled_matrix(out, "Matrix alpha (= matrix A, Gower-centred)", s.alpha, n, n);
  store_delta1(s);

  // The trace must be summed now, while alpha still holds the centred matrix; it is the reference
  // for the eigenvalue sum below.
  double trace = 0.0;
  for (int i = 1; i <= n; ++i) trace = trace + s.alpha(i, i);
  empty_line(out);
  value_line(out, false, " Trace of Gower-centred matrix =         ", trace, 10, 5);

  if (!all_finite(s.alpha, n)) stop("Cannot analyse: the squared distances overflow.");
  tred2(s.alpha, n, s.eigval, s.offdiag);
  tqli(s.eigval, s.offdiag, n, s.alpha);
  order_eigenvalues(s.eigval, s.order, n);
  // The columns are permuted before scaling, because scale_columns pairs column j with the already
  // sorted eigval(j).
  permute_columns(s.alpha, s.row, s.order, n);
  scale_columns(s.alpha, s.eigval, n);

  empty_line(out);
  text_only(out, " PCoA eigenvalues");
  row_statement(out, &s.eigval(1), n);

  int negative = 0;
  for (int j = 1; j <= n; ++j) {
    // A value such as -0.000003 lies within the tolerance and does not call for a correction.
    if (s.eigval(j) < -EIGEN_TOLERANCE) ++negative;
  }
  if (ipass == 1) {
    if (negative == 0) {
      empty_line(out);
      list_write(out, {"There are no negative eigenvalues."});
      list_write(out, {"No correction is necessary."});
      // Moving ipass to 2 also keeps the Cailliez step at the end from running.
      ipass = 2;
    } else if (s.correction.method == 3) {
      list_write(out, {"The negative eigenvalues, if any,"});
      list_write(out, {"are being ignored in this analysis."});
      ipass = 2;
    } else if (s.correction.method == 1) {
      lingoes_constant(s);
    }
  }

  double sum = 0.0;
  for (int j = 1; j <= n; ++j) sum = sum + s.eigval(j);
  empty_line(out);
  value_line(out, false, " Sum of computed eigenvalues =           ", sum, 10, 5);
  empty_line(out);

  float difference = static_cast<float>(sum - trace);
  if (std::fabs(difference) > TRACE_TOLERANCE) {
    list_write(out, {"Warning: The sum of eigenvalues does not ", "equal the"});
    list_write(out, {"         trace of the Gower-centred matrix ", "precisely."});
    empty_line(out);
  }

  if (ipass == 1 && s.correction.method == 2) cailliez_constant(s);
}

}  // namespace pcoa
