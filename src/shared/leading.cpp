/*
 * Chooses between the iterative and dense solvers and runs the iterative one on rescaled
 * distances. The two choosing functions depend on their arguments alone, so a caller can ask them
 * before it sets up storage. The analysis scales the distances in place, solves, returns early on
 * failure or fallback, and otherwise scales the results back before deriving the figures from
 * them.
 */
#include "shared/leading.hpp"

#include <algorithm>
#include <cmath>

#include "shared/analysis.hpp"

namespace pcoa {

bool takes_iterative_road(Solver solver, Method method, int n, int axes, bool intermediate) {
  const int from =
      method == Method::cailliez ? AUTO_ITERATIVE_CAILLIEZ_OBJECTS : AUTO_ITERATIVE_OBJECTS;
  switch (solver) {
    case Solver::dense: return false;
    case Solver::iterative: return axes > 0;
    case Solver::automatic: return axes > 0 && !intermediate && n >= from;
  }
  return false;
}

// With Solver::automatic the axes count plays no part here, so from
// AUTO_ITERATIVE_CAILLIEZ_OBJECTS on both choices can be true for one analysis; this answer
// matters once the dense road is taken.
bool takes_arnoldi_constant(Solver solver, Method method, int n, int axes, bool intermediate) {
  if (method != Method::cailliez || intermediate) return false;
  switch (solver) {
    case Solver::dense: return false;
    case Solver::iterative: return axes == 0;
    case Solver::automatic: return n >= AUTO_ARNOLDI_OBJECTS;
  }
  return false;
}

const char* iterative_memory_formula(Method method) {
  return method == Method::cailliez ? "16 n^2 bytes" : "8 n^2 bytes";
}

LeadingOutcome analyse_leading(IterativeWorkspace& ws, int n, const IterativeOptions& options) {
  LeadingOutcome out;
  // An n outside the workspace must not reach the distance matrix here, so it goes to the solver
  // unscaled with exponent 0.
  const bool fits = n >= 1 && n <= ws.order();
  const int e = fits ? distance_exponent(ws.a, n) : 0;
  out.exponent = e;
  if (fits) scale(ws.a, n, n, -e);
  IterativeAnalysis& a = out.analysis;
  a = analyse_iterative(ws, n, options);
  if (a.status != Status::done || a.fallback) return out;

  const int k = std::min(options.axes, n);
  // Eigenvalues go with squared distances, so they take twice the exponent: with e = 3 they grow
  // by 2^6 = 64 and the coordinates by 2^3 = 8.
  const int squares = 2 * e;
  for (int j = 1; j <= k; ++j) ws.eigval(j) = std::ldexp(ws.eigval(j), squares);
  scale(ws.coordinates, n, a.axes, e);
  for (double& t : a.trace) t = std::ldexp(t, squares);
  a.smallest = std::ldexp(a.smallest, squares);
  a.largest = std::ldexp(a.largest, squares);
  a.lambda = std::ldexp(a.lambda, squares);
  a.certified_smallest = std::ldexp(a.certified_smallest, squares);
  a.below = std::ldexp(a.below, squares);
  a.c2 = std::ldexp(a.c2, e);
  a.imaginary = std::ldexp(a.imaginary, e);
  // Scaling back can overflow although the solver finished; the figures then stay empty.
  for (int j = 1; j <= k; ++j) {
    if (!std::isfinite(ws.eigval(j))) {
      a.status = Status::overflow;
      return out;
    }
  }
  out.figures = derive_leading_figures(ws.eigval.data, k, a.trace[a.passes - 1],
                                       leading_stick_axes(n, a.passes == 2));
  return out;
}

std::string fallback_note(const IterativeAnalysis& a) {
  return std::string(a.why) + "; the dense solver runs instead";
}

}  // namespace pcoa
