#include "shared/analysis.hpp"

namespace pcoa {

Outcome analyse_distances(Workspace& ws, int n, Method method, bool intermediate,
                          Observer& observer) {
  Outcome out;
  out.analysis = analyse(ws, n, Options{method, intermediate}, observer);
  if (out.analysis.status == Status::done) out.figures = derive_figures(ws.eigval.data, n);
  return out;
}

}  // namespace pcoa
