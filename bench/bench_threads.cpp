// Times of each step of an analysis and of whole analyses in a workspace
// made for the order, with a chosen number of threads: where the time goes
// at large orders, and how it shrinks with threads.
//
//   bench_threads [--whole|--reduction|--symmetric] [--walk-rows ROWS]
//                 ORDER|FILE ROUNDS THREADS...
//
// Input: Bray-Curtis distances of sparse random counts (60 species), as in
// tests/core/core_test.cpp, for ORDER objects; or the square matrix of
// distances in FILE (numbers separated by white space, as bench/whole_run.sh
// writes them).  For each round, every thread count in turn (rounds
// interleave the counts); the fastest round of each is printed, in seconds,
// with a check that every count gave the same bits.  --whole times the
// whole analyses alone, --reduction the balancing and the reduction to
// Hessenberg form of the Special matrix alone, --symmetric the centring,
// tred2 and tqli alone.  --walk-rows ROWS divides tred2's walks from ROWS
// rows on (with a team of 4 or more) instead of the kernel's own size.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/workspace.hpp"
#include "eigen/general.hpp"
#include "eigen/symmetric.hpp"
#include "ordination/analysis.hpp"
#include "ordination/cailliez.hpp"
#include "ordination/gower.hpp"
#include "support/counts.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

const char* const STEPS[] = {"gower",  "tred2", "tqli", "balanc",
                             "elmhes", "hqr",   "none", "cailliez"};
constexpr int COUNT = 8;

void load(pcoa::Workspace& ws, const std::vector<double>& d, int n) {
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) ws.d(i, j) = d[(i - 1) + static_cast<std::size_t>(n) * (j - 1)];
}

// The Special matrix of the pass-1 centred matrix in ws.alpha, as the
// Cailliez step lays it out.
void special_matrix(pcoa::Workspace& ws, int n) {
  pcoa::store_delta1(ws, n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) ws.special(i, n + j) = ws.delta1(i, j);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) ws.delta1(i, j) = -(ws.d(i, j) * 0.5);
  pcoa::gower(ws.delta1, ws.colmean, n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) ws.special(n + i, n + j) = -(ws.delta1(i, j) * 4.0);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      ws.special(i, j) = 0.0;
      ws.special(n + i, j) = i == j ? -1.0 : 0.0;
    }
}

// The numbers of a file, row after row of a square matrix: the matrix in
// column order (it is symmetric), empty when the file cannot be read.
std::vector<double> read_matrix(const char* path) {
  std::vector<double> d;
  std::FILE* f = std::fopen(path, "r");
  if (f == nullptr) return d;
  double x = 0.0;
  while (std::fscanf(f, "%lf", &x) == 1) d.push_back(x);
  std::fclose(f);
  return d;
}

void whole(pcoa::Workspace& ws, const std::vector<double>& d, int n, double* t,
           std::vector<double>& bits) {
  pcoa::Observer quiet;
  const pcoa::Method methods[] = {pcoa::Method::none, pcoa::Method::cailliez};
  for (int k = 0; k < 2; ++k) {
    load(ws, d, n);
    const auto start = Clock::now();
    const pcoa::Analysis a = pcoa::analyse(ws, n, pcoa::Options{methods[k], false}, quiet);
    t[6 + k] = since(start);
    bits.push_back(a.c2);
    bits.push_back(ws.alpha(n, 1));
  }
}

enum class Mode { steps, whole, reduction, symmetric };

// balanc and elmhes on the Special matrix, their times into t, the
// subdiagonal of the Hessenberg matrix into bits.
void reduce(pcoa::Workspace& ws, int n, double* t, std::vector<double>& bits) {
  auto start = Clock::now();
  pcoa::balanc(ws.special, 2 * n, ws.scratch);
  t[3] = since(start);
  start = Clock::now();
  pcoa::elmhes(ws.special, 2 * n, ws.scratch);
  t[4] = since(start);
  for (int j = 1; j < 2 * n; ++j) bits.push_back(ws.special(j + 1, j));
}

// One round: the steps in turn, then the two whole analyses; the step
// times into t, a digest of the results into bits.
void round(pcoa::Workspace& ws, const std::vector<double>& d, int n, Mode mode, double* t,
           std::vector<double>& bits) {
  bits.clear();
  for (int k = 0; k < COUNT; ++k) t[k] = 0.0;
  if (mode == Mode::whole) {
    whole(ws, d, n, t, bits);
    return;
  }
  load(ws, d, n);
  auto start = Clock::now();
  pcoa::form_matrix_a(ws.d, ws.alpha, n);
  pcoa::gower(ws.alpha, ws.colmean, n, ws.scratch.team);
  t[0] = since(start);
  special_matrix(ws, n);
  if (mode == Mode::reduction) {
    reduce(ws, n, t, bits);
    return;
  }
  start = Clock::now();
  pcoa::tred2(ws.alpha, n, ws.eigval, ws.offdiag, ws.scratch);
  t[1] = since(start);
  start = Clock::now();
  pcoa::tqli(ws.eigval, ws.offdiag, n, ws.alpha, ws.scratch);
  t[2] = since(start);
  for (int k = 1; k <= n; ++k) bits.push_back(ws.eigval(k));
  bits.push_back(ws.alpha(n, n));
  if (mode == Mode::symmetric) return;
  reduce(ws, n, t, bits);
  start = Clock::now();
  pcoa::hqr(ws.special, 2 * n, ws.wr, ws.wi, ws.scratch);
  t[5] = since(start);
  for (int k = 1; k <= 2 * n; ++k) bits.push_back(ws.wr(k));
  whole(ws, d, n, t, bits);
}

}  // namespace

int main(int argc, char** argv) {
  Mode mode = Mode::steps;
  bool usage = false;
  while (argc > 1 && std::strncmp(argv[1], "--", 2) == 0) {
    if (std::strcmp(argv[1], "--whole") == 0) {
      mode = Mode::whole;
    } else if (std::strcmp(argv[1], "--reduction") == 0) {
      mode = Mode::reduction;
    } else if (std::strcmp(argv[1], "--symmetric") == 0) {
      mode = Mode::symmetric;
    } else if (std::strcmp(argv[1], "--walk-rows") == 0 && argc > 2) {
      pcoa::set_tridiagonal_division_for_testing({std::atoi(argv[2]), 4, true});
      --argc;
      ++argv;
    } else {
      usage = true;
      break;
    }
    --argc;
    ++argv;
  }
  if (usage || argc < 4) {
    std::fprintf(stderr,
                 "usage: bench_threads [--whole|--reduction|--symmetric] [--walk-rows ROWS] "
                 "ORDER|FILE ROUNDS THREADS...\n");
    return 2;
  }
  int n = std::atoi(argv[1]);
  std::vector<double> d;
  if (n > 0) {
    d = pcoa_test::bray_curtis(pcoa_test::sparse_counts(n, 60, 4242u, 0.6, 30.0, 2), n, 60);
  } else {
    d = read_matrix(argv[1]);
    n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(d.size()))));
    if (n < 1 || static_cast<std::size_t>(n) * n != d.size()) {
      std::fprintf(stderr, "bench_threads: %s holds no square matrix\n", argv[1]);
      return 2;
    }
  }
  const int rounds = std::atoi(argv[2]);
  std::vector<int> counts;
  for (int k = 3; k < argc; ++k) counts.push_back(std::atoi(argv[k]));
  pcoa::Workspace ws(n, 0);
  std::vector<std::vector<double>> best(counts.size(), std::vector<double>(COUNT, 1e30));
  std::vector<double> first, bits;
  bool same = true;
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t c = 0; c < counts.size(); ++c) {
      ws.set_threads(counts[c]);
      double t[COUNT];
      round(ws, d, n, mode, t, bits);
      for (int k = 0; k < COUNT; ++k) best[c][k] = std::min(best[c][k], t[k]);
      if (first.empty()) first = bits;
      same = same && bits.size() == first.size() &&
             std::memcmp(bits.data(), first.data(), bits.size() * sizeof(double)) == 0;
    }
  }
  std::printf("order %d, fastest of %d rounds, seconds\nthreads", n, rounds);
  for (const char* s : STEPS) std::printf(" %9s", s);
  std::printf("\n");
  for (std::size_t c = 0; c < counts.size(); ++c) {
    std::printf("%7d", counts[c]);
    for (int k = 0; k < COUNT; ++k) std::printf(" %9.3f", best[c][k]);
    std::printf("\n");
  }
  std::printf("same bits for every thread count: %s\n", same ? "yes" : "NO");
  return same ? 0 : 1;
}
