// The iterative road against the dense one: the constants, the leading
// eigenvalues and the coordinates on a table of matrices that includes tie
// structures; the certificate's fallback when the constant is made wrong;
// the products and whole analyses the same bits for every team and in both
// instruction-set forms; an interrupt ending a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/workspace.hpp"
#include "eigen/product.hpp"
#include "eigen/simd.hpp"
#include "ordination/analysis.hpp"
#include "ordination/iterative.hpp"
#include "shared/analysis.hpp"
#include "shared/leading.hpp"
#include "support/counts.hpp"

namespace {

using pcoa::Method;
using pcoa::MatrixView;
using pcoa::simd::Isa;

struct Distances {
  std::string name;
  int n;
  std::vector<double> d;  // n x n, column order
};

Distances bray(const std::string& name, int n, std::uint64_t seed) {
  const auto y = pcoa_test::sparse_counts(n, 30, seed, 0.5, 40.0, 2);
  return {name, n, pcoa_test::bray_curtis(y, n, 30)};
}

// Objects of a Bray-Curtis matrix repeated: object i + m is object i again.
Distances duplicated(int m, std::uint64_t seed) {
  const Distances base = bray("", m, seed);
  Distances r{"duplicated objects", 2 * m, std::vector<double>(4 * m * m)};
  for (int j = 0; j < 2 * m; ++j)
    for (int i = 0; i < 2 * m; ++i) r.d[i + 2 * m * j] = i == j ? 0.0 : base.d[i % m + m * (j % m)];
  return r;
}

// Groups of identical objects: distance 0 within a group, a group's
// Bray-Curtis distance between groups.
Distances groups(int g, int size, std::uint64_t seed) {
  const Distances base = bray("", g, seed);
  const int n = g * size;
  Distances r{"identical groups", n, std::vector<double>(static_cast<std::size_t>(n) * n)};
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) r.d[i + n * j] = base.d[i / size + g * (j / size)];
  return r;
}

// Every distance 1 but one pair's.
Distances one_apart(int n, double other) {
  Distances r{"one distance apart", n, std::vector<double>(static_cast<std::size_t>(n) * n, 1.0)};
  for (int i = 0; i < n; ++i) r.d[i + n * i] = 0.0;
  r.d[1] = r.d[n] = other;
  return r;
}

struct Dense {
  pcoa::Analysis a;
  std::vector<double> eigval;
  std::vector<double> coords;  // n x n, column order, double roots
};

Dense dense(const Distances& x, Method method) {
  const int n = x.n;
  pcoa::Workspace ws(n, n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) ws.d(i, j) = x.d[(i - 1) + n * (j - 1)];
  pcoa::Observer quiet;
  Dense r;
  r.a = pcoa::analyse(ws, n, pcoa::Options{method, false}, quiet);
  for (int j = 1; j <= n; ++j) {
    const double v = ws.eigval(j);
    r.eigval.push_back(v);
    const double root = std::sqrt(std::fabs(v));
    const double single = static_cast<double>(static_cast<float>(root));
    for (int i = 1; i <= n; ++i)
      r.coords.push_back(single > 0.0 ? ws.alpha(i, j) / single * root : 0.0);
  }
  return r;
}

struct Iterative {
  pcoa::IterativeAnalysis a;
  std::vector<double> eigval;
  std::vector<double> coords;  // n x K, column order
};

Iterative iterative(const Distances& x, Method method, int k, int threads = 1,
                    double distort = 1.0) {
  const int n = x.n;
  pcoa::IterativeWorkspace ws(n, k, method);
  ws.set_threads(threads);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) ws.a(i, j) = x.d[(i - 1) + n * (j - 1)];
  pcoa::IterativeOptions o{method, k, distort};
  Iterative r;
  r.a = pcoa::analyse_iterative(ws, n, o);
  for (int j = 1; j <= k; ++j) {
    r.eigval.push_back(ws.eigval(j));
    for (int i = 1; i <= n; ++i) r.coords.push_back(j <= r.a.axes ? ws.coordinates(i, j) : 0.0);
  }
  return r;
}

std::vector<Distances> table() {
  return {bray("random counts, 60", 60, 11),
          bray("random counts, 217", 217, 12),
          duplicated(50, 13),
          groups(20, 4, 14),
          one_apart(40, 1.5),
          one_apart(40, 0.2)};
}

TEST(Iterative, AgreesWithTheDenseRoad) {
  constexpr int K = 6;
  for (const Distances& x : table()) {
    for (Method method : {Method::none, Method::lingoes, Method::cailliez}) {
      SCOPED_TRACE(x.name + ", method " + std::to_string(static_cast<int>(method)));
      const Dense e = dense(x, method);
      const Iterative got = iterative(x, method, K);
      ASSERT_EQ(e.a.status, pcoa::Status::done);
      ASSERT_EQ(got.a.status, pcoa::Status::done);
      ASSERT_FALSE(got.a.fallback) << got.a.why;
      EXPECT_EQ(got.a.passes, e.a.passes);
      if (method == Method::cailliez && e.a.passes == 2) {
        EXPECT_NEAR(got.a.c2, e.a.c2, 1e-11 * e.a.c2);
        EXPECT_LT(got.a.below, 0.0);
        EXPECT_GE(got.a.certified_smallest, -1e-10 * got.eigval[0]);
      }
      if (method == Method::lingoes && e.a.passes == 2) {
        EXPECT_NEAR(got.a.lambda, e.a.lambda, 1e-11 * std::fabs(e.a.lambda));
      }
      const double top = std::fabs(e.eigval[0]);
      for (int j = 0; j < K; ++j) EXPECT_NEAR(got.eigval[j], e.eigval[j], 1e-12 * top) << j;
      // Coordinates on axes whose eigenvalues stand apart, after turning
      // each dense axis to the iterative one's sign.
      const int n = x.n;
      for (int j = 0; j < got.a.axes; ++j) {
        const double gap =
            std::min(j > 0 ? e.eigval[j - 1] - e.eigval[j] : top, e.eigval[j] - e.eigval[j + 1]);
        if (gap < 1e-6 * top) continue;
        double along = 0.0;
        for (int i = 0; i < n; ++i) along += got.coords[i + n * j] * e.coords[i + n * j];
        const double sign = along < 0.0 ? -1.0 : 1.0;
        double worst = 0.0;
        for (int i = 0; i < n; ++i)
          worst = std::max(worst, std::fabs(got.coords[i + n * j] - sign * e.coords[i + n * j]));
        EXPECT_LT(worst, 1e-9 * std::sqrt(top)) << "axis " << j + 1;
      }
    }
  }
}

// The dense road with the Cailliez constant by Arnoldi: the constant and
// every eigenvalue of the corrected pass agree with the Special matrix's
// road; too few objects give way to the Special matrix, to the bit.
TEST(Iterative, TheDenseRoadWithAnArnoldiConstantAgreesWithTheSpecialMatrix) {
  for (const Distances& x : table()) {
    SCOPED_TRACE(x.name);
    const int n = x.n;
    const auto run = [&](bool arnoldi, std::vector<double>& eigval) {
      pcoa::Workspace ws(n, n);
      for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) ws.d(i, j) = x.d[(i - 1) + n * (j - 1)];
      pcoa::Observer quiet;
      const pcoa::Analysis a =
          pcoa::analyse(ws, n, pcoa::Options{Method::cailliez, false, true, arnoldi}, quiet);
      eigval.assign(ws.eigval.data, ws.eigval.data + n);
      return a;
    };
    std::vector<double> want, got;
    const pcoa::Analysis e = run(false, want);
    const pcoa::Analysis a = run(true, got);
    ASSERT_EQ(a.status, pcoa::Status::done);
    EXPECT_EQ(a.passes, e.passes);
    EXPECT_EQ(e.constant_products, 0);
    if (e.passes < 2) continue;
    EXPECT_GT(a.constant_products, 0);
    EXPECT_NEAR(a.c2, e.c2, 1e-11 * e.c2);
    for (int j = 0; j < n; ++j) EXPECT_NEAR(got[j], want[j], 1e-12 * want[0]) << j;
    EXPECT_GE(got[n - 1], -a.pass[1].tolerance);
  }
  const Distances few = bray("random counts, 20", 20, 15);
  pcoa::Workspace ws(20, 20);
  for (int j = 1; j <= 20; ++j)
    for (int i = 1; i <= 20; ++i) ws.d(i, j) = few.d[(i - 1) + 20 * (j - 1)];
  pcoa::Observer quiet;
  const pcoa::Analysis by_special =
      pcoa::analyse(ws, 20, pcoa::Options{Method::cailliez, false, true, false}, quiet);
  const pcoa::Analysis gave_way =
      pcoa::analyse(ws, 20, pcoa::Options{Method::cailliez, false, true, true}, quiet);
  ASSERT_EQ(by_special.passes, 2);
  EXPECT_EQ(gave_way.constant_products, 0);
  EXPECT_EQ(std::memcmp(&gave_way.c2, &by_special.c2, sizeof(double)), 0);
}

// A constant made wrong on either side is caught by the certificate.
TEST(Iterative, AWrongConstantFallsBackToTheDenseRoad) {
  const Distances x = bray("random counts", 120, 21);
  ASSERT_FALSE(iterative(x, Method::cailliez, 3).a.fallback);
  for (double distort : {1.0 + 1e-6, 1.01, 2.0, 1.0 - 1e-6, 0.99, 0.5}) {
    SCOPED_TRACE(distort);
    const Iterative got = iterative(x, Method::cailliez, 3, 1, distort);
    EXPECT_EQ(got.a.status, pcoa::Status::done);
    EXPECT_TRUE(got.a.fallback);
    EXPECT_NE(std::string(got.a.why).find("certificate"), std::string::npos) << got.a.why;
  }
}

// The product as written: element i the dot product of column i with x,
// term j added to running sum j mod 8, the sums added pairwise.
void plain_product(const std::vector<double>& m, int n, const std::vector<double>& x,
                   std::vector<double>& y) {
  for (int i = 0; i < n; ++i) {
    double s[8] = {};
    for (int j = 0; j < n; ++j) s[j % 8] = s[j % 8] + m[j + static_cast<std::size_t>(n) * i] * x[j];
    y[i] = ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
  }
}

std::vector<int> team_sizes() {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return {1, 2, 3, 7, cores};
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(Iterative, ProductsAreTheSameBitsForEveryTeamAndForm) {
  for (int n : {1, 7, 8, 9, 63, 64, 65, 200, 301}) {
    pcoa_test::Random gen(static_cast<std::uint64_t>(n) + 5);
    std::vector<double> m(static_cast<std::size_t>(n) * n), x(n), expected(n), z(n);
    for (double& v : m) v = gen.uniform() - 0.5;
    for (double& v : x) v = (gen.uniform() - 0.5) * 1e3;
    plain_product(m, n, x, expected);
    for (Isa form : {Isa::portable, Isa::avx2}) {
      pcoa::simd::set_isa_for_testing(form);
      for (int size : team_sizes()) {
        SCOPED_TRACE("n " + std::to_string(n) + ", team " + std::to_string(size));
        std::unique_ptr<pcoa::Team> team = size > 1 ? std::make_unique<pcoa::Team>(size) : nullptr;
        std::vector<double> y(n), ya(n), yb(n);
        pcoa::symmetric_product(MatrixView{m.data(), n}, n, x.data(), y.data(), team.get());
        EXPECT_TRUE(same_bits(y, expected));
        pcoa::symmetric_products(MatrixView{m.data(), n}, MatrixView{m.data(), n}, n, x.data(),
                                 ya.data(), yb.data(), team.get());
        EXPECT_TRUE(same_bits(ya, expected));
        EXPECT_TRUE(same_bits(yb, expected));
        z[0] = pcoa::dot(m.data(), x.data(), n);
        EXPECT_EQ(std::memcmp(&z[0], &expected[0], sizeof(double)), 0);
      }
    }
    pcoa::simd::set_isa_for_testing(pcoa::simd::isa());
  }
}

// Whole analyses, each correction, on teams of every size and in both
// forms, against one thread in the portable form.
TEST(Iterative, AnalysesAreTheSameBitsForEveryTeamAndForm) {
  const Distances x = bray("random counts", 203, 31);
  for (Method method : {Method::none, Method::lingoes, Method::cailliez}) {
    pcoa::simd::set_isa_for_testing(Isa::portable);
    const Iterative one = iterative(x, method, 5, 1);
    ASSERT_FALSE(one.a.fallback);
    for (Isa form : {Isa::portable, Isa::avx2}) {
      pcoa::simd::set_isa_for_testing(form);
      for (int size : team_sizes()) {
        SCOPED_TRACE("method " + std::to_string(static_cast<int>(method)) + ", team " +
                     std::to_string(size));
        const Iterative got = iterative(x, method, 5, size);
        EXPECT_EQ(std::memcmp(&got.a.c2, &one.a.c2, sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(&got.a.lambda, &one.a.lambda, sizeof(double)), 0);
        EXPECT_EQ(got.a.products, one.a.products);
        EXPECT_TRUE(same_bits(got.eigval, one.eigval));
        EXPECT_TRUE(same_bits(got.coords, one.coords));
      }
    }
  }
  pcoa::simd::set_isa_for_testing(pcoa::simd::isa());
}

// An Arnoldi constant made wrong is caught: too large, slightly below it
// the matrix stays positive semi-definite and the Special matrix gives the
// constant at once; too small, the corrected pass keeps a negative
// eigenvalue and the shared analysis runs again with the Special matrix.
// Either way the result is the Special matrix's road, to the bit.
TEST(Iterative, AWrongArnoldiConstantGivesWayToTheSpecialMatrix) {
  const Distances x = bray("random counts", 120, 22);
  const int n = x.n;
  const auto run = [&](bool arnoldi, double distort, std::vector<double>& eigval) {
    pcoa::Workspace ws(n, n);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) ws.d(i, j) = x.d[(i - 1) + n * (j - 1)];
    pcoa::Observer quiet;
    const pcoa::Outcome o =
        pcoa::analyse_distances(ws, n, Method::cailliez, false, quiet, arnoldi, distort);
    eigval.assign(ws.eigval.data, ws.eigval.data + n);
    return o.analysis;
  };
  std::vector<double> want, got;
  const pcoa::Analysis special = run(false, 1.0, want);
  ASSERT_EQ(special.passes, 2);
  ASSERT_GT(run(true, 1.0, got).constant_products, 0);
  for (double distort : {1.0 + 1e-6, 1.5, 1.0 - 1e-6, 0.5}) {
    SCOPED_TRACE(distort);
    const pcoa::Analysis a = run(true, distort, got);
    EXPECT_EQ(a.status, pcoa::Status::done);
    EXPECT_EQ(a.constant_products, 0);
    EXPECT_EQ(std::memcmp(&a.c2, &special.c2, sizeof(double)), 0);
    EXPECT_TRUE(same_bits(got, want));
  }
}

// The shared analysis sees the distances in [1, 2): distances a power of
// two apart give results the same power apart, to the bit, and the figures
// of the leading axes follow the trace of the last pass.
TEST(Iterative, TheSharedAnalysisIsTheSameBitsInEveryUnit) {
  const Distances x = bray("random counts", 90, 51);
  constexpr int K = 4;
  struct Run {
    pcoa::LeadingOutcome o;
    std::vector<double> eigval, coords;
  };
  const auto run = [&](Method method, int power) {
    pcoa::IterativeWorkspace ws(x.n, K, method);
    for (int j = 1; j <= x.n; ++j)
      for (int i = 1; i <= x.n; ++i) ws.a(i, j) = std::ldexp(x.d[(i - 1) + x.n * (j - 1)], power);
    Run r;
    r.o = pcoa::analyse_leading(ws, x.n, {method, K});
    for (int j = 1; j <= K; ++j) {
      r.eigval.push_back(std::ldexp(ws.eigval(j), -2 * power));
      for (int i = 1; i <= x.n; ++i)
        r.coords.push_back(j <= r.o.analysis.axes ? std::ldexp(ws.coordinates(i, j), -power) : 0.0);
    }
    return r;
  };
  for (Method method : {Method::none, Method::lingoes, Method::cailliez}) {
    SCOPED_TRACE(static_cast<int>(method));
    const Run one = run(method, 0);
    ASSERT_EQ(one.o.analysis.status, pcoa::Status::done);
    ASSERT_FALSE(one.o.analysis.fallback);
    for (int power : {-40, 7, 300}) {
      const Run got = run(method, power);
      EXPECT_EQ(got.o.exponent, one.o.exponent + power);
      EXPECT_TRUE(same_bits(got.eigval, one.eigval)) << power;
      EXPECT_TRUE(same_bits(got.coords, one.coords)) << power;
      EXPECT_EQ(got.o.analysis.c2, std::ldexp(one.o.analysis.c2, power));
      EXPECT_EQ(got.o.analysis.trace[1], std::ldexp(one.o.analysis.trace[1], 2 * power));
      EXPECT_EQ(got.o.figures.proportion, one.o.figures.proportion);
    }
    const pcoa::LeadingFigures& f = one.o.figures;
    const int last = one.o.analysis.passes - 1;
    EXPECT_EQ(f.trace, one.o.analysis.trace[last]);
    EXPECT_EQ(f.stick_axes, one.o.analysis.passes == 2 ? x.n - 2 : x.n - 1);
    EXPECT_EQ(f.proportion[0], one.eigval[0] / one.o.analysis.trace[last]);
  }
}

// The flag set while a run iterates ends it at its next product.
TEST(Iterative, AnInterruptEndsARun) {
  const Distances x = bray("random counts", 400, 41);
  pcoa::IterativeWorkspace ws(x.n, 4, Method::cailliez);
  for (int j = 1; j <= x.n; ++j)
    for (int i = 1; i <= x.n; ++i) ws.a(i, j) = x.d[(i - 1) + x.n * (j - 1)];
  std::atomic<bool> flag{true};
  ws.scratch.interrupt = &flag;
  const pcoa::IterativeAnalysis a = pcoa::analyse_iterative(ws, x.n, {Method::cailliez, 4});
  EXPECT_EQ(a.status, pcoa::Status::interrupted);
  EXPECT_LE(a.products, 1);
}

}  // namespace
