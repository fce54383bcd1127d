// Scratch for the eigen-solvers in tests that call them directly: one
// buffer, on a cache line, large enough for every order the console build
// holds (the Special matrix included).
#pragma once

#include <cstddef>

#include "core/capacity.hpp"
#include "core/workspace.hpp"

namespace pcoa_test {

inline pcoa::Scratch scratch() {
  static constexpr std::size_t BYTES = pcoa::scratch_bytes(pcoa::MAX_SPECIAL);
  alignas(64) static std::byte buffer[BYTES];
  return pcoa::Scratch{buffer, BYTES};
}

}  // namespace pcoa_test
