// Suggestions for slips of the keyboard: the one name of a list that a
// misspelt option or value most likely meant ("--corection" for
// "--correction", "caillez" for "cailliez").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pcoa {

// The number of single-character insertions, deletions, substitutions and
// swaps of neighbours that turn a into b.
std::size_t edit_distance(std::string_view a, std::string_view b);

// The candidate nearest to given when it is near enough to be a slip: at
// most two edits, and fewer than half of given's characters (so that "x" is
// not taken for "-o").  Where two candidates are equally near, or none is
// near enough, "".
std::string closest(std::string_view given, const std::vector<std::string>& candidates);

}  // namespace pcoa
