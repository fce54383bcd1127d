#include "ordination/corrections.hpp"
#include "textio/writer.hpp"

namespace pcoa {

void lingoes_constant(PassState& s) {
  double& lambda = s.correction.lambda;
  for (int j = 1; j <= s.n; ++j) {
    if (s.eigval(j) < lambda) lambda = s.eigval(j);
  }
  value_line(s.results, true, " The largest negative eigenvalue is", lambda, 15, 10);
}

}  // namespace pcoa
