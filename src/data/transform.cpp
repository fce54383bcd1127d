/*
 * Replaces table values by their roots or logarithms: the switch yields a result or an error for
 * one value, and the shared code after it stores the result or returns the error with its row and
 * column.
 */
#include "data/transform.hpp"

#include <cmath>

namespace pcoa {

namespace {

// log10(e).  The base-10 logarithm is the natural one times this constant,
// not a separate base-10 function, which may differ in the last bit.
constexpr double LOG10_E = 0.4342944819032518;

}  // namespace

DomainCheck transform(MatrixView y, int n, int nvar, Transform t) {
  // Leaving here keeps none out of the switch, whose default would take square roots.
  if (t == Transform::none) return {};
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= nvar; ++j) {
      const double v = y(i, j);
      double r = 0.0;
      DomainError error = DomainError::none;
      switch (t) {
        case Transform::root4:
          if (v < 0.0)
            error = DomainError::root_of_negative;
          else
            r = std::pow(v, 0.25);
          break;
        case Transform::ln:
          if (v <= 0.0)
            error = DomainError::log_of_nonpositive;
          else
            r = std::log(v);
          break;
        case Transform::ln1: {
          // The test is on the sum: v = -1 gives s = 0, an error, while v = -0.5 gives ln(0.5).
          const double s = 1.0 + v;
          if (s <= 0.0)
            error = DomainError::log_of_nonpositive;
          else
            r = std::log(s);
          break;
        }
        case Transform::log10:
          if (v <= 0.0)
            error = DomainError::log_of_nonpositive;
          else
            r = std::log(v) * LOG10_E;
          break;
        case Transform::log10_1: {
          const double s = 1.0 + v;
          if (s <= 0.0)
            error = DomainError::log_of_nonpositive;
          else
            r = std::log(s) * LOG10_E;
          break;
        }
        default:  // sqrt
          if (v < 0.0)
            error = DomainError::root_of_negative;
          else
            r = std::sqrt(v);
          break;
      }
      // This precedes the store, so the offending value stays in the table unchanged.
      if (error != DomainError::none) return {error, i, j};
      y(i, j) = r;
    }
  }
  return {};
}

}  // namespace pcoa
