// The analysis as every front end other than the console program runs it,
// and what follows from its eigenvalues.  pcoa-batch, the Python module,
// the R package and pcoa-plot's reading of results all come here, so that
// the same data give them the same bits.
#pragma once

#include "core/workspace.hpp"
#include "ordination/analysis.hpp"
#include "shared/figures.hpp"

namespace pcoa {

struct Outcome {
  Analysis analysis;
  Figures figures;  // of the eigenvalues of the last pass; empty unless done
};

// Analyses the distances in ws.d (n x n) as analyse does; on return the
// workspace holds the eigenvalues and coordinates as analyse leaves them.
Outcome analyse_distances(Workspace& ws, int n, Method method, bool intermediate,
                          Observer& observer);

}  // namespace pcoa
