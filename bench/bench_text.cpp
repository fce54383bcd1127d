// The text side of a run at capacity, through the program's own reader and
// writer:
//  - reading a 400 x 400 distance matrix file (values with 17 significant
//    digits, as a script writes them) into the distance matrix;
//  - formatting and writing the whole intermediate-printing listing of a
//    400-object Cailliez run: the distance matrix, matrix A and alpha of
//    both passes, delta1, the three forms of delta2, the Special matrix of
//    order 800 and the eigenvalue rows, about 21 MB.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/capacity.hpp"
#include "core/matrix.hpp"
#include "run/input.hpp"
#include "support/counts.hpp"
#include "textio/ending.hpp"
#include "textio/streams.hpp"
#include "textio/writer.hpp"

namespace {

constexpr int N = pcoa::MAX_OBJECTS;

// Bray-Curtis distances of sparse random counts, n x n with leading
// dimension ld.
std::vector<double> distances(int n, int ld) {
  const int p = 60;
  return pcoa_test::bray_curtis(pcoa_test::sparse_counts(n, p, 7, 0.45, 10.0, 2), n, p, ld);
}

// A scratch directory for the files of the run, removed at the end.
struct Scratch {
  std::string dir;
  Scratch() {
    char pattern[] = "/tmp/pcoa-bench-text-XXXXXX";
    dir = mkdtemp(pattern);
  }
  ~Scratch() {
    std::remove((dir + "/distances.txt").c_str());
    std::remove((dir + "/listing.txt").c_str());
    rmdir(dir.c_str());
  }
  std::string path(const char* name) const { return dir + "/" + name; }
};
Scratch& scratch() {
  static Scratch s;
  return s;
}

void BM_read_distance_matrix_400(benchmark::State& state) {
  const std::vector<double> d = distances(N, N);
  const std::string file = scratch().path("distances.txt");
  {
    FILE* f = std::fopen(file.c_str(), "w");
    for (int i = 0; i < N; ++i) {
      for (int j = 0; j < N; ++j) {
        std::fprintf(f, j ? " %.17g" : "%.17g", d[i + static_cast<std::size_t>(N) * j]);
      }
      std::fputc('\n', f);
    }
    std::fclose(f);
  }
  std::vector<double> target(static_cast<std::size_t>(N) * N);
  for (auto _ : state) {
    pcoa::FileName name = pcoa::make_name(file);
    pcoa::open_input(pcoa::UNIT_SQUARE_MATRIX, name);
    pcoa::read_table(pcoa::UNIT_SQUARE_MATRIX, pcoa::MatrixView{target.data(), N}, N, N);
    benchmark::DoNotOptimize(target.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(d.size()) * 20);
}

void BM_write_listing_400(benchmark::State& state) {
  const std::vector<double> d = distances(N, N);
  std::vector<double> a(d.size());
  for (std::size_t k = 0; k < a.size(); ++k) a[k] = -(0.5 * d[k] * d[k]) + 0.25 * d[k];
  std::vector<double> special(static_cast<std::size_t>(2 * N) * 2 * N, 0.0);
  for (int j = 0; j < N; ++j)
    for (int i = 0; i < N; ++i) {
      special[i + static_cast<std::size_t>(2 * N) * (N + j)] =
          a[i + static_cast<std::size_t>(N) * j];
      special[N + i + static_cast<std::size_t>(2 * N) * (N + j)] = -4.0 * d[i + std::size_t(N) * j];
    }
  for (int i = 0; i < N; ++i) special[N + i + static_cast<std::size_t>(2 * N) * i] = -1.0;
  std::vector<double> values(2 * N);
  for (int k = 0; k < 2 * N; ++k) values[k] = 10.0 / (k + 1);
  const pcoa::MatrixView dm{const_cast<double*>(d.data()), N}, am{a.data(), N};
  const pcoa::MatrixView sm{special.data(), 2 * N};
  const std::string file = scratch().path("listing.txt");
  std::int64_t bytes = 0;
  for (auto _ : state) {
    std::remove(file.c_str());
    const int out = pcoa::UNIT_RESULTS;
    pcoa::open_new(out, pcoa::make_name(file));
    pcoa::titled_matrix(out, "Original matrix D", dm, N, N);
    for (int pass = 1; pass <= 2; ++pass) {
      pcoa::titled_matrix(out, "Matrix A = [-0.5 d**2]", am, N, N);
      pcoa::titled_matrix(out, "Matrix alpha (= matrix A, Gower-centred)", am, N, N);
      pcoa::row_statement(out, values.data(), N);
      if (pass == 1) {
        pcoa::titled_matrix(out, "Matrix delta1 (pxp) = 2 alpha (Gower-centred)", am, N, N);
        pcoa::titled_matrix(out, "Matrix delta2 = [-0.5 d]", dm, N, N);
        pcoa::titled_matrix(out, "Matrix delta2 (Gower-centred)", am, N, N);
        pcoa::titled_matrix(out, "Matrix delta2 (pxp) = -4 delta2 (Gower-centred)", am, N, N);
        pcoa::titled_matrix(out, "Special matrix (2px2p)", sm, 2 * N, 2 * N);
        pcoa::row_statement(out, values.data(), 2 * N);
        pcoa::row_statement(out, values.data(), 2 * N);
      }
    }
    pcoa::close_unit(out);
    FILE* f = std::fopen(file.c_str(), "r");
    std::fseek(f, 0, SEEK_END);
    bytes = std::ftell(f);
    std::fclose(f);
  }
  state.counters["listing_MB"] = static_cast<double>(bytes) / 1e6;
  state.SetBytesProcessed(state.iterations() * bytes);
}

BENCHMARK(BM_read_distance_matrix_400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_write_listing_400)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  pcoa::start_run();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
