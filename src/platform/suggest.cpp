/*
 * Measures the edits between two words and picks the one candidate that is clearly nearest, or
 * nothing.
 */
#include "platform/suggest.hpp"

#include <algorithm>

namespace pcoa {

std::size_t edit_distance(std::string_view a, std::string_view b) {
  // Three rows of the table of distances between prefixes: the one before
  // the previous is needed for a swap of neighbours.
  const std::size_t m = b.size();
  std::vector<std::size_t> before(m + 1), previous(m + 1), row(m + 1);
  // Turning an empty prefix into j characters takes j insertions.
  for (std::size_t j = 0; j <= m; ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        // "ab" to "ba" costs before[0] + 1 = 1 here, against 2 by substitutions.
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
    }
    // The finished row becomes previous, and the oldest is reused.
    std::swap(before, previous);
    std::swap(previous, row);
  }
  return previous[m];
}

std::string closest(std::string_view given, const std::vector<std::string>& candidates) {
  // One above the two edits allowed.
  std::size_t best = 3;
  std::string found;
  bool tied = false;
  for (const std::string& c : candidates) {
    const std::size_t d = edit_distance(given, c);
    if (d < best) {
      best = d;
      found = c;
      tied = false;
    } else if (d == best && c != found) {
      tied = true;
    }
  }
  // With two edits, four characters are refused (4 >= 4) and five pass.
  if (tied || found.empty() || 2 * best >= given.size()) return {};
  return found;
}

}  // namespace pcoa
