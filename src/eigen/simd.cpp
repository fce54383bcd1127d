/*
 * Detects the instruction set on first use and keeps it in one static shared through chosen().
 */
#include "eigen/simd.hpp"

namespace pcoa::simd {

namespace {

Isa detect() {
#if PCOA_HAVE_AVX2_PATH
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return Isa::avx2;
#endif
  return Isa::portable;
}

Isa& chosen() {
  static Isa value = detect();
  return value;
}

}  // namespace

Isa isa() { return chosen(); }

void set_isa_for_testing(Isa choice) {
  // An avx2 request that detect() does not confirm becomes portable, since unsupported
  // instructions would fault.
  chosen() = (choice == Isa::avx2 && detect() != Isa::avx2) ? Isa::portable : choice;
}

}  // namespace pcoa::simd
