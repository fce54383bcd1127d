// The two corrections for negative eigenvalues, found in pass 1.
#pragma once

#include "ordination/pass.hpp"

namespace pcoa {

// Lingoes: the smallest eigenvalue of pass 1 becomes lambda (-c1); written
// to the results stream.
void lingoes_constant(PassState& s);

// delta1 = 2 alpha, in the 400-view of the delta1 storage; done in every pass
// right after the centring.
void store_delta1(PassState& s);

// Cailliez: builds the Special matrix, takes its largest real eigenvalue as
// c2 and writes the block of the listing.
void cailliez_constant(PassState& s);

}  // namespace pcoa
