// Work divided among a team of threads: every kernel with teams of 2, 3, 7
// and as many threads as the machine has against the straightforward
// transcriptions (tests/reference), in both instruction-set forms, and whole
// analyses, for every method and from raw data, against the same analysis
// on one thread, bit for bit; orders that are no multiple of the strips and
// blocks the work is cut into, some below the number of threads.  An
// interrupt ends a run with threads as it does on one.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/team.hpp"
#include "core/workspace.hpp"
#include "data/distance.hpp"
#include "eigen/general.hpp"
#include "eigen/simd.hpp"
#include "eigen/symmetric.hpp"
#include "ordination/analysis.hpp"
#include "ordination/gower.hpp"
#include "reference/reference_eigen.hpp"
#include "support/builders.hpp"
#include "support/counts.hpp"
#include "support/scratch.hpp"

namespace {

using pcoa::MatrixView;
using pcoa::VectorView;
using pcoa::simd::Isa;

std::vector<int> team_sizes() {
  const int machine = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return {2, 3, 7, machine};
}

// The team sizes and one thread alone, which elmhes runs without a team
// but defers the rows above its pivots as the divided steps do.
std::vector<int> elimination_sizes() {
  std::vector<int> sizes = team_sizes();
  sizes.insert(sizes.begin(), 1);
  return sizes;
}

bool same_bits(const std::vector<double>& x, const std::vector<double>& y) {
  return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0;
}

// The first element where two arrays differ, for the failure message.
std::string first_difference(const std::vector<double>& x, const std::vector<double>& y) {
  if (x.size() != y.size())
    return "sizes " + std::to_string(x.size()) + ", " + std::to_string(y.size());
  for (std::size_t k = 0; k < x.size(); ++k) {
    if (std::memcmp(&x[k], &y[k], sizeof(double)) != 0) {
      char text[96];
      std::snprintf(text, sizeof text, "element %zu: %a against %a", k, x[k], y[k]);
      return text;
    }
  }
  return "none";
}
#define EXPECT_SAME_BITS(x, y, what) \
  EXPECT_TRUE(same_bits(x, y)) << (what) << ", " << first_difference(x, y)

// A square matrix of order n in column order whose leading dimension, n + 3,
// is no multiple of a vector or a cache line.
struct Square {
  int n, ld;
  std::vector<double> v;
  explicit Square(int order)
      : n(order), ld(order + 3), v(static_cast<std::size_t>(ld) * order + 8, 0.0) {}
  MatrixView view() { return MatrixView{v.data(), ld}; }
};

// The Gower-centred A = -0.5 d² of Bray-Curtis distances of sparse counts.
Square centred(int n, std::uint64_t seed) {
  const std::vector<double> d =
      pcoa_test::bray_curtis(pcoa_test::sparse_counts(n, 12, seed, 0.35, 30.0, 2), n, 12);
  Square dist(n), a(n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i)
      dist.view()(i, j) = d[(i - 1) + static_cast<std::size_t>(n) * (j - 1)];
  std::vector<double> means(n);
  pcoa::form_matrix_a(dist.view(), a.view(), n);
  pcoa::gower(a.view(), VectorView{means.data()}, n);
  return a;
}

// The Special matrix [[0, 2·C], [-I, C]] of the centred matrix C, a general
// matrix with real and complex eigenvalues.
Square special(int n, std::uint64_t seed) {
  Square c = centred(n, seed), s(2 * n);
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) {
      const double x = c.view()(i, j);
      s.view()(i, n + j) = x + x;
      s.view()(n + i, n + j) = x;
    }
    s.view()(n + j, j) = -1.0;
  }
  return s;
}

// A general matrix with a share of zeros, so that some rows take no part in
// a step of the elimination.
Square sparse_general(int n, std::uint64_t seed) {
  pcoa_test::Random gen(seed);
  Square s(n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i)
      s.view()(i, j) = gen.uniform() < 0.4 ? 0.0 : 2.0 * gen.uniform() - 1.0;
  return s;
}

std::vector<Isa> forms() {
  std::vector<Isa> all{Isa::portable};
  if (pcoa::simd::isa() == Isa::avx2) all.push_back(Isa::avx2);
  return all;
}
struct FormGuard {
  Isa native = pcoa::simd::isa();
  ~FormGuard() { pcoa::simd::set_isa_for_testing(native); }
};

pcoa::Scratch scratch_of(pcoa::Team& team) {
  pcoa::Scratch s = pcoa_test::scratch();
  s.team = &team;
  return s;
}

TEST(Threads, SharesCoverTheRangeInOrderOnWholeUnits) {
  struct Case {
    int begin, end, parts, unit;
  };
  const Case cases[] = {{0, 100, 3, 8},   {0, 5, 7, 8},  {1, 2, 15, 1}, {3, 3, 4, 8},
                        {0, 203, 15, 16}, {7, 64, 2, 8}, {0, 17, 17, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.begin) + ".." + std::to_string(c.end) + " in " +
                 std::to_string(c.parts));
    int next = c.begin;
    for (int t = 0; t < c.parts; ++t) {
      const pcoa::Share s = pcoa::share(c.begin, c.end, t, c.parts, c.unit);
      EXPECT_EQ(s.lo, std::min(next, c.end));
      EXPECT_LE(s.lo, s.hi);
      if (s.hi < c.end) {
        EXPECT_EQ((s.hi - c.begin) % c.unit, 0);
      }
      next = s.hi;
    }
    EXPECT_EQ(next, std::max(c.begin, c.end));
  }
}

// Every part of every call runs once, and what the parts wrote is there
// when the call returns; a started call runs them all while the caller goes
// on, and they are done when finish returns; a team that is made and let go
// at once ends its threads, and finish without a call returns.
TEST(Threads, TeamRunsEveryPartOfEveryCallOnce) {
  std::vector<int> sizes = team_sizes();
  sizes.push_back(40);  // more parts than one 32-bit word has bits
  for (int size : sizes) {
    pcoa::Team team(size);
    ASSERT_EQ(team.size(), size);
    team.finish();
    std::vector<int> calls(size, 0);
    std::vector<int> last(size, -1);
    int own = 0;
    for (int round = 0; round < 1000; ++round) {
      team.each([&](int t) {
        ++calls[t];
        last[t] = round;
      });
      for (int t = 0; t < size; ++t) ASSERT_EQ(last[t], round) << size << " " << t;
      const auto started = [&](int t) {
        ++calls[t];
        last[t] = -round;
      };
      team.start(started);
      ++own;  // the caller's own work, beside the members'
      team.finish();
      for (int t = 0; t < size; ++t) ASSERT_EQ(last[t], -round) << size << " " << t;
    }
    EXPECT_EQ(own, 1000);
    for (int t = 0; t < size; ++t) EXPECT_EQ(calls[t], 2000) << size << " " << t;
    pcoa::Team brief(size);
  }
}

// tred2 divides the walks over the lower triangle of rows rows or more,
// with every team, however long they take or, timed, while they keep up
// with one thread, while this lives.
struct DivideWalks {
  pcoa::WalkDivision kept = pcoa::tridiagonal_division();
  explicit DivideWalks(int rows, bool timed = false) {
    pcoa::set_tridiagonal_division_for_testing({rows, 2, timed});
  }
  ~DivideWalks() { pcoa::set_tridiagonal_division_for_testing(kept); }
};

// tred2 then tqli, by the transcription and by the kernels with each team:
// Q, the tridiagonal matrix, the eigenvectors and the eigenvalues.  At
// order 100 and more, tqli applies its record of rotations to rows that
// the team shares; orders 5 and 61 leave members without a strip.  The
// walks of the reduction are divided among every team from 0 rows (all of
// them) and from 100 rows (the longer ones), as the kernel chooses, and
// from 0 rows while they keep up with the walk on one thread.  The block
// diagonal matrix (blocks of 120 and 83) has a row with nothing to reflect
// that still takes the update of the row below it, then a row that takes
// none.
TEST(Threads, SymmetricKernelsMatchTheTranscriptionWithEveryTeam) {
  FormGuard guard;
  std::vector<std::pair<std::string, Square>> cases;
  for (int n : {5, 61, 100, 203})
    cases.emplace_back("order " + std::to_string(n), centred(n, 900u + n));
  {
    constexpr int n = 203;
    constexpr int p = 120;
    const Square upper = centred(p, 77u);
    const Square lower = centred(n - p, 78u);
    Square blocks(n);
    for (int j = 1; j <= p; ++j)
      for (int i = 1; i <= p; ++i)
        blocks.view()(i, j) = upper.v[(i - 1) + std::size_t{p} * (j - 1)];
    for (int j = 1; j <= n - p; ++j)
      for (int i = 1; i <= n - p; ++i)
        blocks.view()(p + i, p + j) = lower.v[(i - 1) + std::size_t{n - p} * (j - 1)];
    cases.emplace_back("block diagonal 203", std::move(blocks));
  }
  {
    // 25 objects 8 times and 40 objects 10 times: a sweep ends where its
    // bulge vanished, and the iteration goes on by the rescue's rule.
    for (const auto& [profiles, copies] : {std::pair{25, 8}, std::pair{40, 10}}) {
      const int n = profiles * copies;
      const std::vector<double> y = pcoa_test::replicated(
          pcoa_test::sparse_counts(profiles, 12, 40u + n, 0.35, 30.0, 2), profiles, 12, copies);
      const std::vector<double> c = pcoa_test::centred(
          profiles == 25 ? pcoa_test::bray_curtis(y, n, 12) : pcoa_test::euclidean(y, n, 12), n);
      Square a(n);
      for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) a.view()(i, j) = c[(i - 1) + std::size_t(n) * (j - 1)];
      cases.emplace_back("replicated objects " + std::to_string(n), std::move(a));
    }
  }
  for (const auto& [name, input] : cases) {
    const int n = input.n;
    Square ref = input;
    std::vector<double> d_ref(n), e_ref(n);
    pcoa::reference::tred2(ref.view(), n, VectorView{d_ref.data()}, VectorView{e_ref.data()});
    const std::vector<double> q_ref = ref.v, dq_ref = d_ref, eq_ref = e_ref;
    ASSERT_TRUE(
        pcoa::reference::tqli(VectorView{d_ref.data()}, VectorView{e_ref.data()}, n, ref.view()));
    for (const int rows : {0, 100, -1, -2}) {
      std::optional<DivideWalks> divide;
      if (rows >= 0) divide.emplace(rows);
      if (rows == -2) divide.emplace(0, true);
      for (Isa isa : forms()) {
        pcoa::simd::set_isa_for_testing(isa);
        for (int size : team_sizes()) {
          SCOPED_TRACE(name + ", " + std::to_string(size) + " threads, " +
                       (isa == Isa::avx2 ? "avx2" : "portable") +
                       (rows == -1   ? std::string(", walks divided as the kernel chooses")
                        : rows == -2 ? std::string(", every walk divided while it keeps up")
                                     : ", walks divided from " + std::to_string(rows) + " rows"));
          pcoa::Team team(size);
          Square a = input;
          std::vector<double> d(n), e(n);
          ASSERT_EQ(pcoa::tred2(a.view(), n, VectorView{d.data()}, VectorView{e.data()},
                                scratch_of(team)),
                    pcoa::SolverStatus::converged);
          EXPECT_SAME_BITS(a.v, q_ref, "Q");
          EXPECT_SAME_BITS(d, dq_ref, "diagonal");
          EXPECT_SAME_BITS(e, eq_ref, "off-diagonal");
          ASSERT_EQ(
              pcoa::tqli(VectorView{d.data()}, VectorView{e.data()}, n, a.view(), scratch_of(team)),
              pcoa::SolverStatus::converged);
          EXPECT_SAME_BITS(a.v, ref.v, "eigenvectors");
          EXPECT_SAME_BITS(d, d_ref, "eigenvalues");
        }
      }
    }
  }
}

// elmhes and hqr divide the steps and sweeps that d chooses while this
// lives; by default every one, however small.
struct DivideAlways {
  pcoa::Division kept = pcoa::team_division();
  explicit DivideAlways(pcoa::Division d = pcoa::Division{0, 2, 0, 2}) {
    pcoa::set_team_division_for_testing(d);
  }
  ~DivideAlways() { pcoa::set_team_division_for_testing(kept); }
};

// How elmhes divides a run: every step, with pending updates and pieces;
// every step, each written back at once in one part per member, as a team
// too small for the memory to hold back does; the steps m <= n / 2 only,
// so that a group of steps with pending updates ends at the first step
// that is not divided; or as the kernel's own sizes choose.
enum class Divided { every, every_written, first_half, chosen };
std::optional<DivideAlways> division_for(Divided mode, int n) {
  std::optional<DivideAlways> divide;
  if (mode == Divided::every) divide.emplace();
  if (mode == Divided::every_written) divide.emplace(pcoa::Division{0, 1 << 30, 0, 2});
  if (mode == Divided::first_half) {
    const std::int64_t half = std::int64_t{n} * n / 2;
    divide.emplace(pcoa::Division{half, 2, 0, 2});
  }
  return divide;
}
const char* division_name(Divided mode) {
  switch (mode) {
    case Divided::every: return ", every step divided";
    case Divided::every_written: return ", every step divided and written";
    case Divided::first_half: return ", the first half divided";
    case Divided::chosen: break;
  }
  return "";
}

// balanc, elmhes and hqr, by the transcription and by the kernels with each
// team: the balanced and the Hessenberg matrices and the eigenvalues.  The
// sparse matrices have steps where not every row takes part.  Every step and
// sweep is divided and the rows above the pivots deferred in groups of
// steps, on one thread too, and, with the sizes the kernels choose, the
// largest Special matrix has sweeps divided and others not.
TEST(Threads, GeneralKernelsMatchTheTranscriptionWithEveryTeam) {
  FormGuard guard;
  struct Case {
    std::string name;
    Square input;
  };
  const std::vector<Case> cases = {
      {"Special 3", special(3, 31u)},           {"Special 31", special(31, 32u)},
      {"Special 53", special(53, 33u)},         {"Special 103", special(103, 34u)},
      {"sparse 5", sparse_general(5, 35u)},     {"sparse 77", sparse_general(77, 36u)},
      {"sparse 150", sparse_general(150, 37u)}, {"Special 141", special(141, 38u)},
      {"Special 263", special(263, 39u)},
  };
  for (const Case& c : cases) {
    const int n = c.input.n;
    Square ref = c.input;
    pcoa::reference::balanc(ref.view(), n);
    const std::vector<double> balanced = ref.v;
    pcoa::reference::elmhes(ref.view(), n);
    const std::vector<double> hessenberg = ref.v;
    std::vector<double> wr_ref(n), wi_ref(n);
    ASSERT_TRUE(
        pcoa::reference::hqr(ref.view(), n, VectorView{wr_ref.data()}, VectorView{wi_ref.data()}));
    for (const Divided mode :
         {Divided::every, Divided::every_written, Divided::first_half, Divided::chosen}) {
      if (mode == Divided::chosen && n < pcoa::team_division().sweep_order) continue;
      const std::optional<DivideAlways> divide = division_for(mode, n);
      for (Isa isa : forms()) {
        pcoa::simd::set_isa_for_testing(isa);
        for (int size : elimination_sizes()) {
          SCOPED_TRACE(c.name + ", " + std::to_string(size) + " threads, " +
                       (isa == Isa::avx2 ? "avx2" : "portable") + division_name(mode));
          pcoa::Team team(size);
          Square a = c.input;
          EXPECT_EQ(pcoa::balanc(a.view(), n, scratch_of(team)), pcoa::SolverStatus::converged);
          EXPECT_SAME_BITS(a.v, balanced, "balanced");
          ASSERT_EQ(pcoa::elmhes(a.view(), n, scratch_of(team)), pcoa::SolverStatus::converged);
          EXPECT_SAME_BITS(a.v, hessenberg, "Hessenberg");
          std::vector<double> wr(n), wi(n);
          ASSERT_EQ(pcoa::hqr(a.view(), n, VectorView{wr.data()}, VectorView{wi.data()},
                              scratch_of(team)),
                    pcoa::SolverStatus::converged);
          EXPECT_SAME_BITS(wr, wr_ref, "real parts");
          EXPECT_SAME_BITS(wi, wi_ref, "imaginary parts");
        }
      }
    }
  }
}

// elmhes alone, every step divided (or, on one thread, its rows above
// deferred), on matrices where a step meets the pending updates of earlier
// steps of its group and their deferred work on the rows above, with
// nothing to eliminate or with a multiplier that underflows, and must make
// them first.
// The first is L·B·L⁻¹ for B of small integers with b(r,1) = b(r,2) = 0 for
// r >= 3 and L the identity with 1/2 in rows 3..n of column 2: step 2 has
// the multipliers 1/2 and leaves B, exactly, so that step 3 has nothing to
// eliminate while step 2's updates of rows 3..n, by b(2,k), are pending.
// The second is dense but for its last row, 0 apart from the smallest
// subnormal in column 7: its multipliers underflow from step 8 on, the
// third step of a group.
TEST(Threads, EliminationWritesPendingUpdatesBackBeforeZeroPivotsAndUnderflow) {
  FormGuard guard;
  const DivideAlways divide;
  constexpr int n = 30;
  std::vector<std::pair<std::string, Square>> cases;
  pcoa_test::Random gen(80u);
  const auto small_integer = [&] { return std::floor(7.0 * gen.uniform()) - 3.0; };
  Square b(n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) b.view()(i, j) = i >= 3 && j <= 2 ? 0.0 : small_integer();
  b.view()(2, 1) = 4.0;
  Square zero = b;  // B·L⁻¹, then L·(B·L⁻¹)
  for (int i = 1; i <= n; ++i) {
    for (int k = 3; k <= n; ++k) zero.view()(i, 2) = zero.view()(i, 2) - 0.5 * b.view()(i, k);
  }
  for (int r = 3; r <= n; ++r) {
    for (int j = 1; j <= n; ++j) zero.view()(r, j) = zero.view()(r, j) + 0.5 * zero.view()(2, j);
  }
  cases.emplace_back("a zero pivot column at step 3", std::move(zero));
  Square tiny(n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i < n; ++i) tiny.view()(i, j) = 200.0 * gen.uniform() - 100.0;
  tiny.view()(n, 7) = std::numeric_limits<double>::denorm_min();
  cases.emplace_back("a subnormal last row", std::move(tiny));
  for (const auto& [name, input] : cases) {
    Square ref = input;
    pcoa::reference::elmhes(ref.view(), n);
    for (Isa isa : forms()) {
      pcoa::simd::set_isa_for_testing(isa);
      for (int size : elimination_sizes()) {
        SCOPED_TRACE(name + ", " + std::to_string(size) + " threads, " +
                     (isa == Isa::avx2 ? "avx2" : "portable"));
        pcoa::Team team(size);
        Square a = input;
        ASSERT_EQ(pcoa::elmhes(a.view(), n, scratch_of(team)), pcoa::SolverStatus::converged);
        EXPECT_SAME_BITS(a.v, ref.v, "Hessenberg");
      }
    }
  }
  // With a team, a scratch too small for the pending updates is reported
  // before anything changes.
  pcoa::Team team(3);
  Square a = cases.back().second;
  alignas(64) std::byte small[64];
  EXPECT_EQ(pcoa::elmhes(a.view(), n, pcoa::Scratch{small, sizeof small, nullptr, &team}),
            pcoa::SolverStatus::scratch_too_small);
  EXPECT_EQ(a.v, cases.back().second.v);
}

// The distances of a table with each team, for every coefficient: the same
// bits as without one.  With negative values in rows 12 and 40, many parts
// meet a pair that needs the root of a negative value; the one reported is
// the first of the walk, (1, 12), as without a team.
TEST(Threads, DistancesGiveTheSameBitsAndTheFirstErrorWithEveryTeam) {
  constexpr int n = 61;
  constexpr int nvar = 7;
  const std::vector<double> y = pcoa_test::sparse_counts(n, nvar, 77u, 0.5, 20.0, 1);
  Square x(n), negative(n);
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= nvar; ++k) x.view()(i, k) = y[(i - 1) * nvar + (k - 1)] + 1.0;
  negative = x;
  negative.view()(12, 5) = -1.0;
  negative.view()(40, 3) = -1.0;
  const pcoa::Coefficient coefficients[] = {
      pcoa::Coefficient::bray_curtis, pcoa::Coefficient::sqrt_bray_curtis,
      pcoa::Coefficient::chi_square, pcoa::Coefficient::hellinger, pcoa::Coefficient::euclidean};
  std::vector<double> colsum(nvar), rowsum(n);
  const auto distances = [&](Square& table, pcoa::Coefficient coef, pcoa::Team* team,
                             Square& dist) {
    return pcoa::distance(table.view(), dist.view(), VectorView{colsum.data()},
                          VectorView{rowsum.data()}, n, nvar, coef, team);
  };
  for (pcoa::Coefficient coef : coefficients) {
    Square alone(n);
    ASSERT_FALSE(distances(x, coef, nullptr, alone).failed());
    for (int size : team_sizes()) {
      SCOPED_TRACE("coefficient " + std::to_string(static_cast<int>(coef)) + ", " +
                   std::to_string(size) + " threads");
      pcoa::Team team(size);
      Square divided(n);
      ASSERT_FALSE(distances(x, coef, &team, divided).failed());
      EXPECT_SAME_BITS(divided.v, alone.v, "distances");
    }
  }
  Square dist(n);
  const pcoa::DomainCheck expected =
      distances(negative, pcoa::Coefficient::hellinger, nullptr, dist);
  EXPECT_EQ(expected.error, pcoa::DomainError::root_of_negative);
  EXPECT_EQ(expected.row, 1);
  EXPECT_EQ(expected.column, 12);
  for (int size : team_sizes()) {
    pcoa::Team team(size);
    const pcoa::DomainCheck got = distances(negative, pcoa::Coefficient::hellinger, &team, dist);
    EXPECT_EQ(got.error, pcoa::DomainError::root_of_negative) << size;
    EXPECT_EQ(got.row, 1) << size;
    EXPECT_EQ(got.column, 12) << size;
  }
}

// ---- whole analyses ----------------------------------------------------------------

constexpr int SPECIES = 60;

std::vector<double> counts(int n) {
  return pcoa_test::sparse_counts(n, SPECIES, 5150u + n, 0.6, 30.0, 2);
}

// What a caller takes from an analysis.
struct Outcome {
  pcoa::Analysis result;
  std::vector<double> values;  // eigenvalues of both passes, coordinates, constants
};

// An analysis of the distances of the counts, made by the analysis core
// from the raw table (raw) or given as a matrix of Bray-Curtis distances.
Outcome analyse(pcoa::Workspace& ws, int n, pcoa::Method method, bool raw,
                pcoa::Observer& observer) {
  const std::vector<double> y = counts(n);
  if (raw) {
    for (int i = 1; i <= n; ++i)
      for (int k = 1; k <= SPECIES; ++k) ws.alpha(i, k) = y[(i - 1) * SPECIES + (k - 1)];
    const pcoa::DomainCheck check = pcoa::distance(ws.alpha, ws.d, ws.colsum, ws.rowsum, n, SPECIES,
                                                   pcoa::Coefficient::chi_square, ws.scratch.team);
    EXPECT_EQ(check.error, pcoa::DomainError::none);
  } else {
    const std::vector<double> d = pcoa_test::bray_curtis(y, n, SPECIES);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) ws.d(i, j) = d[(i - 1) + static_cast<std::size_t>(n) * (j - 1)];
  }
  Outcome o;
  o.result = pcoa::analyse(ws, n, pcoa::Options{method, false}, observer);
  for (int k = 1; k <= n; ++k) o.values.push_back(ws.eigval(k));
  if (o.result.passes == 2)
    for (int k = 1; k <= n; ++k) o.values.push_back(ws.first_eigval(k));
  for (int j = 1; j <= o.result.axes; ++j)
    for (int i = 1; i <= n; ++i) o.values.push_back(ws.alpha(i, j));
  o.values.push_back(o.result.lambda);
  o.values.push_back(o.result.c2);
  o.values.push_back(o.result.pass[0].trace);
  o.values.push_back(o.result.pass[1].sum);
  return o;
}

TEST(Threads, AnalysesGiveTheSameBitsForEveryNumberOfThreads) {
  const DivideAlways divide;
  const pcoa::Method methods[] = {pcoa::Method::none, pcoa::Method::lingoes,
                                  pcoa::Method::cailliez};
  for (int n : {5, 90, 203}) {
    pcoa::Workspace one(n, SPECIES);
    for (bool raw : {false, true}) {
      for (pcoa::Method method : methods) {
        pcoa::Observer quiet;
        const Outcome expected = analyse(one, n, method, raw, quiet);
        ASSERT_EQ(expected.result.status, pcoa::Status::done);
        for (int size : team_sizes()) {
          SCOPED_TRACE("order " + std::to_string(n) + (raw ? ", raw" : "") + ", method " +
                       std::to_string(static_cast<int>(method)) + ", " + std::to_string(size) +
                       " threads");
          pcoa::Workspace ws(n, SPECIES);
          ws.set_threads(size);
          ASSERT_EQ(ws.threads(), size);
          const Outcome got = analyse(ws, n, method, raw, quiet);
          ASSERT_EQ(got.result.status, pcoa::Status::done);
          EXPECT_EQ(got.result.passes, expected.result.passes);
          EXPECT_EQ(got.result.axes, expected.result.axes);
          EXPECT_SAME_BITS(got.values, expected.values, "results");
        }
      }
    }
  }
}

// Sets the interrupt flag when the analysis reaches a given point.
class InterruptAt : public pcoa::Observer {
 public:
  enum Point { at_trace, at_special };
  InterruptAt(Point point, std::atomic<bool>& flag) : point_(point), flag_(flag) {}
  void trace(double) override {
    if (point_ == at_trace) flag_ = true;
  }
  void special_matrix_begins() override {
    if (point_ == at_special) flag_ = true;
  }

 private:
  Point point_;
  std::atomic<bool>& flag_;
};

// Set before tred2 and before elmhes, the flag ends the run there with
// threads; the team then serves the next analysis, with the bits of one
// thread.
TEST(Threads, AnInterruptEndsARunWithThreadsAndTheTeamGoesOn) {
  constexpr int n = 150;
  pcoa::Workspace one(n, SPECIES);
  pcoa::Observer quiet;
  const Outcome expected = analyse(one, n, pcoa::Method::cailliez, false, quiet);
  pcoa::Workspace ws(n, SPECIES);
  ws.set_threads(7);
  std::atomic<bool> flag{false};
  ws.scratch.interrupt = &flag;
  for (InterruptAt::Point point : {InterruptAt::at_trace, InterruptAt::at_special}) {
    flag = false;
    InterruptAt observer(point, flag);
    EXPECT_EQ(analyse(ws, n, pcoa::Method::cailliez, false, observer).result.status,
              pcoa::Status::interrupted);
  }
  flag = false;
  const Outcome after = analyse(ws, n, pcoa::Method::cailliez, false, quiet);
  ASSERT_EQ(after.result.status, pcoa::Status::done);
  EXPECT_SAME_BITS(after.values, expected.values, "results after the interrupts");
}

}  // namespace
