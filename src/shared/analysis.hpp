// The analysis as every front end other than the console program runs it,
// and what follows from its eigenvalues.  pcoa-batch, the Python module,
// the R package and pcoa-plot's reading of results all come here, so that
// the same data give them the same bits.
//
// It decides relative to the data's scale and keeps full double precision
// (Options::scale_free), and it analyses the distances times a power of two,
// 2^-e with e the exponent of the largest distance, so that the analysis
// always sees distances in [1, 2): no square or sum overflows while the
// results are representable, tiny distances are analysed like any others,
// and data that differ by a power of two give the same bits.  The results
// are scaled back exactly: eigenvalues, the trace, the sums and c1 by 2^2e,
// the coordinates, c2 and the Special matrix's eigenvalues by 2^e.
#pragma once

#include <string_view>
#include <vector>

#include "core/workspace.hpp"
#include "ordination/analysis.hpp"
#include "shared/figures.hpp"

namespace pcoa {

// What a front end tells when the eigenvalues of representable distances
// are not representable (distances from about 1e154 on).
inline constexpr std::string_view EIGENVALUES_OVERFLOW =
    "Cannot analyse: the eigenvalues exceed the largest double; give the distances in larger "
    "units.";

struct Outcome {
  Analysis analysis;  // Status::overflow when an eigenvalue is beyond the doubles
  Figures figures;    // of the eigenvalues of the last pass; empty unless done
  int exponent = 0;   // the distances were analysed times 2^-exponent
  // Pass 1's eigenvalues below the console program's -EIGEN_TOLERANCE: what
  // it would have counted as negative, for the listing's note.
  int console_negative = 0;
};

// The exponent e of the largest distance of the n x n matrix d:
// 2^e <= max d < 2^(e+1); 0 for none.
int distance_exponent(MatrixView d, int n);

// m(i, j) times 2^e, for rows x columns elements: exact.
void scale(MatrixView m, int rows, int columns, int e);

// Analyses the distances in ws.d (n x n, finite, not negative, zero
// diagonal), which it leaves scaled by 2^-exponent.  On return the
// workspace holds the eigenvalues and coordinates as analyse leaves them,
// scaled back.  The observer sees every value and matrix scaled back, and
// notes where the console program would have decided otherwise.  With
// arnoldi_constant the Cailliez constant comes from the Arnoldi iteration
// (see Options); where the corrected pass then keeps a negative eigenvalue,
// the observer is told and the analysis runs again with the Special
// matrix's eigenvalues.
Outcome analyse_distances(Workspace& ws, int n, Method method, bool intermediate,
                          Observer& observer, bool arnoldi_constant = false,
                          double distort_arnoldi = 1.0);

}  // namespace pcoa
