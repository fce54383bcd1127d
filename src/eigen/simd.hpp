// Small vectors of doubles for the inner loops of the eigen-solvers, and the
// choice between the portable two-wide form and the four-wide form of
// processors with AVX2.  Both forms do the same IEEE operations on the same
// values, element by element, so they give the same bits; the wider form
// only does more elements per instruction.
#pragma once

#include <cstring>

// Four-wide vectors passed or returned by value make the compilers warn
// that the calling convention differs with and without AVX.  The helpers
// below and the kernels built on them are always inlined into functions of
// one instruction set, so no call of this program crosses that line.  A
// kernel file says PCOA_VECTOR_CODE after its includes to silence the
// warning for itself alone: its templates are instantiated at its end, so
// the silence must last to the end of that file.  The helpers here are
// silenced between a push and a pop, so that no other includer is touched.
#if defined(__clang__)
#if __has_warning("-Wpsabi")
#define PCOA_VECTOR_CODE _Pragma("clang diagnostic ignored \"-Wpsabi\"")
#define PCOA_DIAGNOSTIC_PUSH _Pragma("clang diagnostic push")
#define PCOA_DIAGNOSTIC_POP _Pragma("clang diagnostic pop")
#endif
#elif defined(__GNUC__)
#define PCOA_VECTOR_CODE _Pragma("GCC diagnostic ignored \"-Wpsabi\"")
#define PCOA_DIAGNOSTIC_PUSH _Pragma("GCC diagnostic push")
#define PCOA_DIAGNOSTIC_POP _Pragma("GCC diagnostic pop")
#endif
#ifndef PCOA_VECTOR_CODE
#define PCOA_VECTOR_CODE
#define PCOA_DIAGNOSTIC_PUSH
#define PCOA_DIAGNOSTIC_POP
#endif

PCOA_DIAGNOSTIC_PUSH
PCOA_VECTOR_CODE

namespace pcoa::simd {

// Vectors of W doubles (W = 2 or 4) in the compilers' vector extension.
template <int W>
struct VectorOf;
template <>
struct VectorOf<2> {
  typedef double type __attribute__((vector_size(16)));
  typedef long long mask __attribute__((vector_size(16)));
};
template <>
struct VectorOf<4> {
  typedef double type __attribute__((vector_size(32)));
  typedef long long mask __attribute__((vector_size(32)));
};
template <int W>
using vec = typename VectorOf<W>::type;
template <int W>
using mask = typename VectorOf<W>::mask;

// Unaligned load and store of W consecutive doubles.
template <int W>
[[gnu::always_inline]] inline vec<W> load(const double* p) {
  vec<W> v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <int W>
[[gnu::always_inline]] inline void store(double* p, const vec<W>& v) {
  std::memcpy(p, &v, sizeof v);
}

// Lanes of changed where m is all ones, of kept where it is zero: a choice
// of bit patterns, no arithmetic.
template <int W>
[[gnu::always_inline]] inline vec<W> select(const mask<W>& m, const vec<W>& changed,
                                            const vec<W>& kept) {
  return (vec<W>)(((mask<W>)changed & m) | ((mask<W>)kept & ~m));
}

// All ones in the lanes where v is not zero (a NaN counts as not zero).
template <int W>
[[gnu::always_inline]] inline mask<W> nonzero(const vec<W>& v) {
  return (mask<W>)(v != vec<W>{});
}

}  // namespace pcoa::simd
PCOA_DIAGNOSTIC_POP

namespace pcoa::simd {

// The instruction set of the kernels: decided once from the processor, and
// settable by the tests so that each form can be checked on one machine.
enum class Isa { portable, avx2 };
Isa isa();
void set_isa_for_testing(Isa choice);

}  // namespace pcoa::simd

// Marks a function to be compiled for AVX2 and called only after isa()
// chose that form; on other processors the portable form runs instead.
#if defined(__x86_64__) || defined(__i386__)
#define PCOA_HAVE_AVX2_PATH 1
#define PCOA_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define PCOA_HAVE_AVX2_PATH 0
#define PCOA_TARGET_AVX2
#endif

// Calls avx2(...) in the four-wide form (W = 4) and portable(...) in the
// two-wide one: for the shares of work that a team's members run, each a
// function of its own, compiled for its form.
#if PCOA_HAVE_AVX2_PATH
#define PCOA_BY_FORM(W, portable, avx2, ...) ((W) == 4 ? avx2(__VA_ARGS__) : portable(__VA_ARGS__))
#else
#define PCOA_BY_FORM(W, portable, avx2, ...) portable(__VA_ARGS__)
#endif
