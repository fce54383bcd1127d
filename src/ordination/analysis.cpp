/*
 * Turns distances into principal coordinates in one pass, or two when pass 1 finds negative
 * eigenvalues and a correction method was chosen. A pass forms matrix A from ws.d, centres it in
 * ws.alpha, solves for eigenvalues and eigenvectors, sorts both and scales the eigenvectors into
 * coordinates. The correction constant comes out of pass 1 and feeds only the matrix A of pass 2.
 * Both passes share the workspace, so whatever must outlive a solver call or a pass is copied out
 * first.
 */
#include "ordination/analysis.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "eigen/symmetric.hpp"
#include "ordination/cailliez.hpp"
#include "ordination/gower.hpp"
#include "ordination/iterative.hpp"
#include "ordination/lingoes.hpp"

namespace pcoa {

namespace {

// Column j of alpha becomes the eigenvector of the j-th largest eigenvalue,
// column order[j - 1]: each cycle of the permutation moves its columns one
// place along, whole columns at a time, its first column held in column.
// The moved columns are marked by a negative order and unmarked at the end.
void permute_columns(MatrixView alpha, VectorView column, int* order, int n) {
  const auto copy = [n](const double* from, double* to) { std::copy_n(from, n, to); };
  for (int j = 1; j <= n; ++j) {
    if (order[j - 1] < 0 || order[j - 1] == j) continue;
    copy(alpha.column(j), column.data);
    for (int k = j;;) {
      const int from = order[k - 1];
      // The sign marks slot k as filled, so the outer loop does not walk the same cycle again.
      // With order 3, 1, 2, column 1 is held, 3 moves to 1, 2 moves to 3, and the held column
      // lands in 2.
      order[k - 1] = -from;
      if (from == j) {
        copy(column.data, alpha.column(k));
        break;
      }
      copy(alpha.column(from), alpha.column(k));
      k = from;
    }
  }
  for (int k = 0; k < n; ++k) order[k] = std::abs(order[k]);
}

// Each axis is scaled by the square root of its eigenvalue's magnitude,
// rounded to single precision unless full is asked.
void scale_columns(MatrixView alpha, VectorView eigval, int n, bool full) {
  // The magnitude is used, so an axis with eigenvalue -4 is scaled by 2 just as one with 4 is.
  for (int j = 1; j <= n; ++j) {
    double root = eigval(j) > 0.0 ? std::sqrt(eigval(j)) : std::sqrt(-eigval(j));
    double factor = full ? root : static_cast<double>(static_cast<float>(root));
    for (int i = 1; i <= n; ++i) alpha(i, j) = alpha(i, j) * factor;
  }
}

// The symmetric and the general solver share one status for running out of iterations, so the
// caller passes in the Status that names its own step.
Status solver_failure(SolverStatus s, Status no_convergence) {
  switch (s) {
    case SolverStatus::converged: return Status::done;
    case SolverStatus::no_convergence: return no_convergence;
    case SolverStatus::interrupted: return Status::interrupted;
    case SolverStatus::scratch_too_small: return Status::misuse;
  }
  return Status::misuse;
}

}  // namespace

// Values and positions move together. A value stops only behind a strictly larger one, so equal
// values end in reverse of their original order: 2, 5, 5 gives order 3, 2, 1.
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

// Counts back from the end and stops at the first value that is not zero, so a zero with a counted
// value after it remains an axis. For 4, 1, 0, -2 the result is 2 with Method::none, where
// negatives count too, but 0 with a correction.
int count_skipped(VectorView eigval, int n, Method method, double tolerance) {
  int nskip = 0;
  for (int k = n; k >= 1; --k) {
    bool zero = method == Method::none ? eigval(k) <= tolerance : std::fabs(eigval(k)) <= tolerance;
    if (!zero) break;
    ++nskip;
  }
  return nskip;
}

// Relies on sorted eigenvalues: the largest magnitude is then at one of the two ends, as -5 is in
// 3, 1, -5.
double pass_tolerance(VectorView eigval, int n, bool scale_free) {
  if (!scale_free) return EIGEN_TOLERANCE;
  return RELATIVE_TOLERANCE * std::fmax(std::fabs(eigval(1)), std::fabs(eigval(n)));
}

Analysis analyse(Workspace& ws, int n, const Options& options, Observer& observer) {
  Analysis result;
  if (n < 1 || n > ws.order()) {
    result.status = Status::order_too_large;
    return result;
  }
  const Method method = options.method;
  const auto show = [&](Stage stage, MatrixView m) {
    if (options.intermediate) observer.matrix(stage, m, n);
  };

  bool corrected = false;  // a second pass on corrected distances follows pass 1
  for (int pass = 1; pass <= 2; ++pass) {
    if (ws.scratch.interrupted()) {
      result.status = Status::interrupted;
      return result;
    }
    // Set before any work, so that a failed result still tells which pass it stopped in.
    result.passes = pass;
    PassSummary& summary = result.pass[pass - 1];
    observer.pass_begins(pass);

    // Pass 2 starts again from the untouched distances in ws.d, since ws.alpha holds the scaled
    // axes of pass 1 by then.
    if (pass == 1) {
      form_matrix_a(ws.d, ws.alpha, n);
    } else if (method == Method::lingoes) {
      lingoes_matrix_a(ws.d, ws.alpha, n, result.lambda);
    } else {
      cailliez_matrix_a(ws.d, ws.alpha, n, result.c2);
    }
    show(Stage::matrix_a, ws.alpha);
    gower(ws.alpha, ws.colmean, n, ws.scratch.team);
    show(Stage::centred, ws.alpha);
    // Has to come before tred2, which overwrites the centred matrix that delta1 is made from.
    if (pass == 1 && method == Method::cailliez) store_delta1(ws, n);

    double trace = 0.0;
    for (int i = 1; i <= n; ++i) trace = trace + ws.alpha(i, i);
    summary.trace = trace;
    observer.trace(trace);
    // An overflow in the distances is caught here, before the solvers iterate on infinities or
    // NaNs.
    if (!all_finite(ws.alpha, n)) {
      result.status = Status::overflow;
      return result;
    }

    SolverStatus solved = tred2(ws.alpha, n, ws.eigval, ws.offdiag, ws.scratch);
    if (solved == SolverStatus::converged) {
      solved = tqli(ws.eigval, ws.offdiag, n, ws.alpha, ws.scratch);
    }
    if (solved != SolverStatus::converged) {
      result.status = solver_failure(solved, Status::symmetric_no_convergence);
      return result;
    }
    // Order matters: the permutation comes from the sort, and scaling pairs column j with the
    // sorted eigval(j), so the columns must be moved first.
    order_eigenvalues(ws.eigval, ws.permutation, n);
    permute_columns(ws.alpha, ws.row, ws.permutation, n);
    scale_columns(ws.alpha, ws.eigval, n, options.scale_free);
    observer.eigenvalues(ws.eigval, n);

    const double tolerance = pass_tolerance(ws.eigval, n, options.scale_free);
    summary.tolerance = tolerance;
    for (int j = 1; j <= n; ++j) {
      if (ws.eigval(j) < -tolerance) ++summary.negative;
    }
    if (pass == 1) {
      if (summary.negative == 0) {
        observer.no_negative_eigenvalues();
      } else if (method == Method::none) {
        observer.negative_eigenvalues_ignored();
      } else {
        corrected = true;
        if (method == Method::lingoes) {
          result.lambda = lingoes_lambda(ws.eigval, n);
          observer.lingoes_constant(result.lambda);
        }
      }
    }

    double sum = 0.0;
    for (int j = 1; j <= n; ++j) sum = sum + ws.eigval(j);
    summary.sum = sum;
    const float difference = static_cast<float>(sum - trace);
    // The negated comparison reports a NaN difference as off the trace. The console rule instead
    // compares the difference after rounding it to single precision.
    observer.eigenvalue_sum(sum, options.scale_free ? !(std::fabs(sum - trace) <= tolerance)
                                                    : std::fabs(difference) > TRACE_TOLERANCE);

    if (pass == 1 && corrected && method == Method::cailliez) {
      // Intermediate printing forces the dense road, because only that one builds the matrices to
      // be shown.
      const CailliezConstant c =
          options.arnoldi_constant && !options.intermediate
              ? arnoldi_constant(ws, n, options, observer, result.constant_products)
              : cailliez_constant(ws, n, options, observer);
      if (c.status != SolverStatus::converged) {
        result.status = solver_failure(c.status, Status::general_no_convergence);
        return result;
      }
      result.c2 = c.c2;
      result.complex = c.complex;
      result.imaginary = c.imaginary;
    }
    observer.pass_ends(pass);
    if (!corrected) break;
    if (pass == 1) {
      // Pass 2 overwrites ws.eigval, so the eigenvalues of pass 1 are kept here.
      for (int j = 1; j <= n; ++j) ws.first_eigval(j) = ws.eigval(j);
    }
  }
  // The last pass decides the axes, so its own tolerance is used; under scale_free it can differ
  // from that of pass 1.
  result.axes = n - count_skipped(ws.eigval, n, method, result.pass[result.passes - 1].tolerance);
  return result;
}

}  // namespace pcoa
