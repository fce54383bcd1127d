#include "data/transform.hpp"

#include <cmath>

#include "textio/ending.hpp"
#include "textio/streams.hpp"
#include "textio/writer.hpp"

namespace pcoa {

namespace {

// log10(e).  The base-10 logarithm is the natural one times this constant,
// not a separate base-10 function, which may differ in the last bit.
constexpr double LOG10_E = 0.4342944819032518;

constexpr const char* ROOT_MESSAGE = "Cannot take the root of negative values.";
constexpr const char* LOG_MESSAGE = "Cannot log-transform zero or negative values.";

}  // namespace

void transform(MatrixView y, int n, int nvar, int kind, int transf) {
  // Every code above 6 is a square root, like code 1.
  const int code = transf > 6 ? 1 : transf;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= nvar; ++j) {
      const double v = y(i, j);
      double t = 0.0;
      switch (code) {
        case 2:
          if (v < 0.0) stop(ROOT_MESSAGE);
          t = std::pow(v, 0.25);
          break;
        case 3:
          if (v <= 0.0) stop(LOG_MESSAGE);
          t = std::log(v);
          break;
        case 4: {
          const double s = 1.0 + v;
          if (s <= 0.0) stop(LOG_MESSAGE);
          t = std::log(s);
          break;
        }
        case 5:
          if (v <= 0.0) stop(LOG_MESSAGE);
          t = std::log(v) * LOG10_E;
          break;
        case 6: {
          const double s = 1.0 + v;
          if (s <= 0.0) stop(LOG_MESSAGE);
          t = std::log(s) * LOG10_E;
          break;
        }
        default:  // 1
          if (v < 0.0) stop(ROOT_MESSAGE);
          t = std::sqrt(v);
          break;
      }
      y(i, j) = t;
    }
  }
  // Under intermediate printing the transformed table is shown on the
  // console, whatever stream the results go to.
  if (kind < 0) titled_matrix(UNIT_CONSOLE_OUT, "Transformed data:", y, n, nvar);
}

}  // namespace pcoa
