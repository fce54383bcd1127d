// The eigen-solvers of the program against LAPACK and Eigen, on the same
// input in the same run:
//  - tred2 + tqli (all eigenvalues and eigenvectors of the Gower-centred
//    matrix), the program's kernels and their straightforward
//    transcription, against LAPACK dsyevd with vectors and Eigen's
//    SelfAdjointEigenSolver, n = 100, 200, 400, 800, 1600;
//  - balanc + elmhes + hqr (all eigenvalues of the Cailliez Special matrix),
//    kernels and transcription, against LAPACK dgeev without vectors and
//    Eigen's EigenSolver (eigenvalues only), orders 200 .. 3200.
// The input is what the program meets: Bray-Curtis distances (not
// Euclidean) of random species counts, A = -0.5 d^2, Gower-centred.
// OpenBLAS runs on one thread, as the program does.  Sizes above the
// program's capacity call the kernels on arrays of that order, as any
// leading dimension is allowed; bench/growth.py turns the times into growth
// exponents.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/capacity.hpp"
#include "core/matrix.hpp"
#include "eigen/general.hpp"
#include "eigen/simd.hpp"
#include "eigen/symmetric.hpp"
#include "reference/reference_eigen.hpp"
#include "support/counts.hpp"
#include "support/scratch.hpp"

extern "C" {
void dsyevd_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
             double* work, const int* lwork, int* iwork, const int* liwork, int* info);
void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda,
            double* wr, double* wi, double* vl, const int* ldvl, double* vr, const int* ldvr,
            double* work, const int* lwork, int* info);
void openblas_set_num_threads(int num_threads);
int openblas_get_num_threads(void);
char* openblas_get_config(void);
}

namespace {


// Column-major n x n.
using Dense = std::vector<double>;

// Bray-Curtis distances between n objects of p random, sparse counts.
Dense bray_curtis(int n, std::uint64_t seed) {
  const int p = 20;
  return pcoa_test::bray_curtis(pcoa_test::sparse_counts(n, p, seed, 0.4, 50.0, 3), n, p);
}

// The table of scripts/make-counts.sh N 60 7, the one bench/whole_run.sh
// analyses: the script's linear congruential generator in the double
// arithmetic of awk.
Dense make_counts_distances(int n) {
  const int p = 60;
  std::vector<double> y(static_cast<std::size_t>(n) * p);
  double x = 7.0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < p; ++j) {
      x = std::fmod(x * 1103515245.0 + 12345.0, 2147483648.0);
      const double r = std::fmod(std::floor(x / 65536.0), 100.0);
      double v = r < 45 ? 0.0 : (r < 70 ? 1.0 : (r < 85 ? 2.0 : std::floor((r - 80.0) / 2.0)));
      if (j == 0) v += 1.0;
      y[static_cast<std::size_t>(i) * p + j] = v;
    }
  return pcoa_test::bray_curtis(y, n, p);
}

// Gower's double centring, in place.
void gower(Dense& a, int n) {
  std::vector<double> mean(n, 0.0);
  for (int r = 0; r < n; ++r)
    for (int i = 0; i < n; ++i) mean[i] += a[r + static_cast<std::size_t>(n) * i];
  double total = 0.0;
  for (int i = 0; i < n; ++i) {
    total += mean[i];
    mean[i] /= n;
  }
  const double g = (total / n) / n;
  for (int j = 0; j < n; ++j)
    for (int k = 0; k < n; ++k) {
      double& x = a[j + static_cast<std::size_t>(n) * k];
      x = ((x - mean[j]) - mean[k]) + g;
    }
}

// All distances 1 but the one between objects 1 and 2, which is 2.  Its
// Special matrix has eigenvalues of high multiplicity, on which the QR
// iteration converges slowly: at order 800 one eigenvalue takes 66
// iterations and the whole reduction 1 898, the most of the inputs tried
// (duplicated sites, identical groups, a city-block lattice, few distinct
// values, other distances apart).
Dense one_distance_apart(int n) {
  Dense d(static_cast<std::size_t>(n) * n, 1.0);
  for (int i = 0; i < n; ++i) d[i + static_cast<std::size_t>(n) * i] = 0.0;
  d[1] = d[static_cast<std::size_t>(n)] = 2.0;
  return d;
}

// The kinds of input: random counts of 20 species, the make-counts.sh
// table of 60 species, or one distance apart from the rest.
enum class Data { random, table, one_apart };
Dense distances(Data data, int n) {
  switch (data) {
    case Data::random: return bray_curtis(n, 1000u + static_cast<unsigned>(n));
    case Data::table: return make_counts_distances(n);
    case Data::one_apart: break;
  }
  return one_distance_apart(n);
}

// The Gower-centred matrix of A = -0.5 d^2: the input of tred2 + tqli.
const Dense& centred(int n, Data data = Data::random) {
  static std::map<std::pair<int, Data>, Dense> cache;
  auto it = cache.find({n, data});
  if (it != cache.end()) return it->second;
  Dense a = distances(data, n);
  for (double& x : a) x = -(0.5 * x * x);
  gower(a, n);
  return cache.emplace(std::make_pair(n, data), std::move(a)).first->second;
}

// The Cailliez Special matrix of order 2n: [[0, delta1], [-I, delta2]],
// delta1 = 2 * Gower(-0.5 d^2), delta2 = -4 * Gower(-0.5 d).
const Dense& special(int order, Data data = Data::random) {
  static std::map<std::pair<int, Data>, Dense> cache;
  auto it = cache.find({order, data});
  if (it != cache.end()) return it->second;
  const int n = order / 2;
  const Dense d = distances(data, n);
  const Dense& c1 = centred(n, data);
  Dense c2(d.size());
  for (std::size_t k = 0; k < d.size(); ++k) c2[k] = -(d[k] * 0.5);
  gower(c2, n);
  Dense s(static_cast<std::size_t>(order) * order, 0.0);
  auto at = [&](int i, int j) -> double& { return s[i + static_cast<std::size_t>(order) * j]; };
  for (int i = 0; i < n; ++i) {
    at(n + i, i) = -1.0;
    for (int j = 0; j < n; ++j) {
      const double x = c1[i + static_cast<std::size_t>(n) * j];
      at(i, n + j) = x + x;
      at(n + i, n + j) = -(c2[i + static_cast<std::size_t>(n) * j] * 4.0);
    }
  }
  return cache.emplace(std::make_pair(order, data), std::move(s)).first->second;
}

// The program's default capacity, which sets the shape of its arrays.
constexpr int DEFAULT_OBJECTS = 400;

// Caller-owned storage as in the program: a matrix with leading dimension
// the default capacity (400 for the symmetric solver, 800 for the general
// one) or the order when that is larger, starting on a 64-byte boundary like the
// program's static arrays, and the vectors.
struct Storage {
  int ld;
  std::unique_ptr<double, decltype(&std::free)> matrix{nullptr, &std::free};
  std::vector<double> v1, v2;

  Storage(int order, int capacity) : ld(std::max(order, capacity)) {
    const std::size_t bytes = sizeof(double) * static_cast<std::size_t>(ld) * ld;
    matrix.reset(static_cast<double*>(std::aligned_alloc(64, (bytes + 63) / 64 * 64)));
    std::fill(matrix.get(), matrix.get() + static_cast<std::size_t>(ld) * ld, 0.0);
    v1.assign(ld, 0.0);
    v2.assign(ld, 0.0);
  }
  pcoa::MatrixView view() { return pcoa::MatrixView{matrix.get(), ld}; }
  void copy_in(const Dense& src, int n) {
    for (int j = 0; j < n; ++j)
      std::copy(src.begin() + static_cast<std::ptrdiff_t>(n) * j,
                src.begin() + static_cast<std::ptrdiff_t>(n) * (j + 1),
                matrix.get() + static_cast<std::ptrdiff_t>(ld) * j);
  }
};

double largest(const std::vector<double>& v, int n) {
  return *std::max_element(v.begin(), v.begin() + n);
}

// ---- symmetric: tred2 + tqli ---------------------------------------------

template <bool Reference, Data D = Data::random>
void BM_tred2_tqli(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Dense& a = centred(n, D);
  Storage s(n, DEFAULT_OBJECTS);
  pcoa::VectorView diag{s.v1.data()}, offdiag{s.v2.data()};
  for (auto _ : state) {
    s.copy_in(a, n);
    if constexpr (Reference) {
      pcoa::reference::tred2(s.view(), n, diag, offdiag);
      pcoa::reference::tqli(diag, offdiag, n, s.view());
    } else {
      pcoa::tred2(s.view(), n, diag, offdiag, pcoa_test::scratch());
      pcoa::tqli(diag, offdiag, n, s.view(), pcoa_test::scratch());
    }
    benchmark::DoNotOptimize(s.matrix.get());
    benchmark::ClobberMemory();
  }
  state.counters["lambda_max"] = largest(s.v1, n);
  // Below zero: the distances are not Euclidean, as the Cailliez case needs.
  state.counters["lambda_min"] = *std::min_element(s.v1.begin(), s.v1.begin() + n);
}

template <Data D = Data::random>
void BM_dsyevd(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Dense& a = centred(n, D);
  Dense work_a(a.size());
  std::vector<double> w(n);
  const char jobz = 'V', uplo = 'L';
  int info = 0, lwork = -1, liwork = -1, iwork_query = 0;
  double work_query = 0.0;
  dsyevd_(&jobz, &uplo, &n, work_a.data(), &n, w.data(), &work_query, &lwork, &iwork_query, &liwork,
          &info);
  lwork = static_cast<int>(work_query);
  liwork = iwork_query;
  std::vector<double> work(lwork);
  std::vector<int> iwork(liwork);
  for (auto _ : state) {
    std::copy(a.begin(), a.end(), work_a.begin());
    dsyevd_(&jobz, &uplo, &n, work_a.data(), &n, w.data(), work.data(), &lwork, iwork.data(),
            &liwork, &info);
    benchmark::DoNotOptimize(work_a.data());
    benchmark::ClobberMemory();
  }
  if (info != 0) state.SkipWithError("dsyevd failed");
  state.counters["lambda_max"] = largest(w, n);
}

void BM_Eigen_SelfAdjoint(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Eigen::Map<const Eigen::MatrixXd> a(centred(n).data(), n, n);
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(n);
  for (auto _ : state) {
    es.compute(a, Eigen::ComputeEigenvectors);
    benchmark::DoNotOptimize(es.eigenvectors().data());
    benchmark::ClobberMemory();
  }
  state.counters["lambda_max"] = es.eigenvalues().maxCoeff();
}

// ---- general: balanc + elmhes + hqr --------------------------------------

template <bool Reference, Data D = Data::random>
void BM_balanc_elmhes_hqr(benchmark::State& state) {
  const int order = static_cast<int>(state.range(0));
  const Dense& a = special(order, D);
  Storage s(order, 2 * DEFAULT_OBJECTS);
  pcoa::VectorView wr{s.v1.data()}, wi{s.v2.data()};
  for (auto _ : state) {
    s.copy_in(a, order);
    if constexpr (Reference) {
      pcoa::reference::balanc(s.view(), order);
      pcoa::reference::elmhes(s.view(), order);
      pcoa::reference::hqr(s.view(), order, wr, wi);
    } else {
      pcoa::balanc(s.view(), order, pcoa_test::scratch());
      pcoa::elmhes(s.view(), order);
      pcoa::hqr(s.view(), order, wr, wi, pcoa_test::scratch());
    }
    benchmark::DoNotOptimize(s.v1.data());
    benchmark::ClobberMemory();
  }
  state.counters["c2"] = largest(s.v1, order);
}

template <Data D = Data::random>
void BM_dgeev(benchmark::State& state) {
  const int order = static_cast<int>(state.range(0));
  const Dense& a = special(order, D);
  Dense work_a(a.size());
  std::vector<double> wr(order), wi(order);
  const char no = 'N';
  const int one = 1;
  double vl = 0.0, vr = 0.0, work_query = 0.0;
  int info = 0, lwork = -1;
  dgeev_(&no, &no, &order, work_a.data(), &order, wr.data(), wi.data(), &vl, &one, &vr, &one,
         &work_query, &lwork, &info);
  lwork = static_cast<int>(work_query);
  std::vector<double> work(lwork);
  for (auto _ : state) {
    std::copy(a.begin(), a.end(), work_a.begin());
    dgeev_(&no, &no, &order, work_a.data(), &order, wr.data(), wi.data(), &vl, &one, &vr, &one,
           work.data(), &lwork, &info);
    benchmark::DoNotOptimize(wr.data());
    benchmark::ClobberMemory();
  }
  if (info != 0) state.SkipWithError("dgeev failed");
  state.counters["c2"] = largest(wr, order);
}

void BM_Eigen_EigenSolver(benchmark::State& state) {
  const int order = static_cast<int>(state.range(0));
  const Eigen::Map<const Eigen::MatrixXd> a(special(order).data(), order, order);
  Eigen::EigenSolver<Eigen::MatrixXd> es(order);
  for (auto _ : state) {
    es.compute(a, false);
    benchmark::DoNotOptimize(es.eigenvalues().data());
    benchmark::ClobberMemory();
  }
  state.counters["c2"] = es.eigenvalues().real().maxCoeff();
}

// The sizes: up to 1600 objects for every solver, except that the general
// transcription and Eigen stop at order 1600, where one call already takes
// seconds.  The program's kernels take no more than the capacity the
// program is built for (MAX_OBJECTS objects, MAX_SPECIAL for the general
// solver), so the sizes beyond it are left out; a build with a raised
// capacity (cmake -DPCOA_MAX_OBJECTS=1600) runs them all.
void sizes(benchmark::internal::Benchmark* b, std::initializer_list<int> orders, int capacity) {
  for (int order : orders)
    if (order <= capacity) b->Arg(order);
  b->Unit(benchmark::kMillisecond);
}
void symmetric_sizes(benchmark::internal::Benchmark* b) {
  sizes(b, {100, 200, 400, 800, 1600}, pcoa::MAX_OBJECTS);
}
void general_sizes(benchmark::internal::Benchmark* b) {
  sizes(b, {200, 400, 800, 1600, 3200}, pcoa::MAX_SPECIAL);
}
void general_sizes_slow(benchmark::internal::Benchmark* b) {
  sizes(b, {200, 400, 800, 1600}, pcoa::MAX_SPECIAL);
}

BENCHMARK(BM_tred2_tqli<false>)->Name("BM_tred2_tqli")->Apply(symmetric_sizes);
BENCHMARK(BM_tred2_tqli<true>)->Name("BM_tred2_tqli_transcription")->Apply(symmetric_sizes);
BENCHMARK(BM_dsyevd<>)->Name("BM_dsyevd")->Apply(symmetric_sizes);
BENCHMARK(BM_Eigen_SelfAdjoint)->Apply(symmetric_sizes);
BENCHMARK(BM_balanc_elmhes_hqr<false>)->Name("BM_balanc_elmhes_hqr")->Apply(general_sizes);
BENCHMARK(BM_balanc_elmhes_hqr<true>)
    ->Name("BM_balanc_elmhes_hqr_transcription")
    ->Apply(general_sizes_slow);
BENCHMARK(BM_dgeev<>)->Name("BM_dgeev")->Apply(general_sizes);
BENCHMARK(BM_Eigen_EigenSolver)->Apply(general_sizes_slow);

// The whole run's own table at capacity: 400 objects, Special matrix of 800.
BENCHMARK(BM_tred2_tqli<false, Data::table>)
    ->Name("BM_tred2_tqli_table")
    ->Arg(400)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dsyevd<Data::table>)->Name("BM_dsyevd_table")->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_balanc_elmhes_hqr<false, Data::table>)
    ->Name("BM_balanc_elmhes_hqr_table")
    ->Arg(800)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dgeev<Data::table>)->Name("BM_dgeev_table")->Arg(800)->Unit(benchmark::kMillisecond);

// The slowest convergence found at capacity, and a Special matrix on which
// the iteration never converges (a NaN in it): the whole budget of 30
// iterations per row spent, then no convergence reported.
BENCHMARK(BM_balanc_elmhes_hqr<false, Data::one_apart>)
    ->Name("BM_balanc_elmhes_hqr_one_apart")
    ->Arg(800)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dgeev<Data::one_apart>)
    ->Name("BM_dgeev_one_apart")
    ->Arg(800)
    ->Unit(benchmark::kMillisecond);

void BM_hqr_budget_spent(benchmark::State& state) {
  const int order = static_cast<int>(state.range(0));
  Dense a = special(order, Data::table);
  a[static_cast<std::size_t>(order) * (order / 2) + 3] = std::nan("");
  Storage s(order, 2 * DEFAULT_OBJECTS);
  pcoa::VectorView wr{s.v1.data()}, wi{s.v2.data()};
  int stops = 0;
  for (auto _ : state) {
    s.copy_in(a, order);
    pcoa::balanc(s.view(), order, pcoa_test::scratch());
    pcoa::elmhes(s.view(), order);
    if (pcoa::hqr(s.view(), order, wr, wi, pcoa_test::scratch()) ==
        pcoa::SolverStatus::no_convergence) {
      ++stops;
    }
    benchmark::ClobberMemory();
  }
  if (stops != static_cast<int>(state.iterations())) state.SkipWithError("hqr converged");
}
BENCHMARK(BM_hqr_budget_spent)->Arg(800)->Unit(benchmark::kMillisecond)->Iterations(2);

// The steps one by one, each from the state the step before leaves (made
// once, outside the timed loop), at capacity, on both inputs.
enum class Step { tred2, tqli, balanc, elmhes, hqr };
template <Step S, Data D>
void BM_step(benchmark::State& state) {
  const bool general = S == Step::balanc || S == Step::elmhes || S == Step::hqr;
  const int order = static_cast<int>(state.range(0));
  Storage before(order, general ? 2 * DEFAULT_OBJECTS : DEFAULT_OBJECTS);
  Storage s(order, general ? 2 * DEFAULT_OBJECTS : DEFAULT_OBJECTS);
  pcoa::VectorView v1{before.v1.data()}, v2{before.v2.data()};
  before.copy_in(general ? special(order, D) : centred(order, D), order);
  if (S == Step::tqli) pcoa::tred2(before.view(), order, v1, v2, pcoa_test::scratch());
  if (S == Step::elmhes || S == Step::hqr) pcoa::balanc(before.view(), order, pcoa_test::scratch());
  if (S == Step::hqr) pcoa::elmhes(before.view(), order);
  const std::size_t bytes = sizeof(double) * static_cast<std::size_t>(s.ld) * s.ld;
  pcoa::VectorView w1{s.v1.data()}, w2{s.v2.data()};
  for (auto _ : state) {
    std::memcpy(s.matrix.get(), before.matrix.get(), bytes);
    s.v1 = before.v1;
    s.v2 = before.v2;
    if constexpr (S == Step::tred2) pcoa::tred2(s.view(), order, w1, w2, pcoa_test::scratch());
    if constexpr (S == Step::tqli) pcoa::tqli(w1, w2, order, s.view(), pcoa_test::scratch());
    if constexpr (S == Step::balanc) pcoa::balanc(s.view(), order, pcoa_test::scratch());
    if constexpr (S == Step::elmhes) pcoa::elmhes(s.view(), order);
    if constexpr (S == Step::hqr) pcoa::hqr(s.view(), order, w1, w2, pcoa_test::scratch());
    benchmark::DoNotOptimize(s.matrix.get());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_step<Step::tred2, Data::random>)
    ->Name("BM_tred2")
    ->Arg(400)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_step<Step::tqli, Data::random>)
    ->Name("BM_tqli")
    ->Arg(400)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_step<Step::tred2, Data::table>)
    ->Name("BM_tred2_table")
    ->Arg(400)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_step<Step::tqli, Data::table>)
    ->Name("BM_tqli_table")
    ->Arg(400)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_step<Step::balanc, Data::random>)
    ->Name("BM_balanc")
    ->Arg(800)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_step<Step::elmhes, Data::random>)
    ->Name("BM_elmhes")
    ->Arg(800)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_step<Step::hqr, Data::random>)
    ->Name("BM_hqr")
    ->Arg(800)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_step<Step::elmhes, Data::table>)
    ->Name("BM_elmhes_table")
    ->Arg(800)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_step<Step::hqr, Data::table>)
    ->Name("BM_hqr_table")
    ->Arg(800)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // One thread, as the program: the environment variable for any pool
  // started before main, and the call for the library itself.
  setenv("OPENBLAS_NUM_THREADS", "1", 1);
  openblas_set_num_threads(1);
  // PCOA_KERNELS=portable times the portable form on a processor with AVX2.
  const char* kernels = std::getenv("PCOA_KERNELS");
  if (kernels != nullptr && std::string(kernels) == "portable") {
    pcoa::simd::set_isa_for_testing(pcoa::simd::Isa::portable);
  }
  benchmark::AddCustomContext("openblas_threads", std::to_string(openblas_get_num_threads()));
  benchmark::AddCustomContext("openblas_config", openblas_get_config());
  benchmark::AddCustomContext("kernel_isa",
                              pcoa::simd::isa() == pcoa::simd::Isa::avx2 ? "avx2" : "portable");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
