// Permutations of n objects from a seed: permutation b of a seed is always
// the same, whatever was drawn before it and on whichever thread, so that a
// test by permutations gives the same p-values for every run with the seed.
//
// Each permutation has its own stream of 64-bit numbers (a 64-bit counter
// stepped by the golden gamma and mixed by a fixed bijection), started at
// the mixed sum of the seed and the permutation's number.  A shuffle draws
// from it, last place first, one position among the places not yet fixed;
// a draw in [0, m) rejects the few numbers that would favour small values.
#pragma once

#include <cstdint>

namespace pcoa {

class PermutationStream {
 public:
  PermutationStream(std::uint64_t seed, std::uint64_t number)
      : state_(mix(mix(seed) + number * GAMMA)) {}

  std::uint64_t next() {
    state_ += GAMMA;
    return mix(state_);
  }

  // A number in [0, m), m > 0, every value as likely as any other.
  std::uint64_t below(std::uint64_t m) {
    const std::uint64_t reject_under = (0 - m) % m;  // 2^64 mod m
    for (;;) {
      const std::uint64_t x = next();
      if (x >= reject_under) return x % m;
    }
  }

 private:
  static constexpr std::uint64_t GAMMA = 0x9E3779B97F4A7C15ULL;
  static std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  std::uint64_t state_;
};

// Writes permutation number of seed into order[0..n-1]: the object that
// takes place i is order[i], counted from 0.
inline void permutation(std::uint64_t seed, std::uint64_t number, int n, int* order) {
  for (int i = 0; i < n; ++i) order[i] = i;
  PermutationStream s(seed, number);
  for (int i = n - 1; i > 0; --i) {
    const int j = static_cast<int>(s.below(static_cast<std::uint64_t>(i) + 1));
    const int t = order[i];
    order[i] = order[j];
    order[j] = t;
  }
}

}  // namespace pcoa
