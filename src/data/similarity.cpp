/*
 * Turns similarities into distances in place, columnwise as stored; zeroing last overrides
 * computed diagonals.
 */
#include "data/similarity.hpp"

namespace pcoa {

void to_distances(MatrixView d, int n, bool similarity) {
  if (similarity) {
    for (int j = 1; j <= n; ++j) {
      for (int i = 1; i <= n; ++i) d(i, j) = 1.0 - d(i, j);
    }
  }
  for (int i = 1; i <= n; ++i) d(i, i) = 0.0;
}

}  // namespace pcoa
