// The analysis core driven directly, as a front end other than the console
// drives it: a workspace made for the data's order, above the console
// build's capacity; the same bits whatever the layout of the storage; no
// allocation while an analysis runs; the observer told in the listing's
// order.  This executable links the core alone, without the text layer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/capacity.hpp"
#include "core/workspace.hpp"
#include "data/distance.hpp"
#include "data/transform.hpp"
#include "ordination/analysis.hpp"
#include "support/allocations.hpp"
#include "support/counts.hpp"

namespace {

using pcoa::Method;

constexpr int ORDER = 700;  // above the console build's capacity
static_assert(ORDER > pcoa::MAX_OBJECTS);

// Sparse counts of 60 species and their Bray-Curtis distances: not
// Euclidean, so both corrections have work to do.
const std::vector<double>& distances() {
  static const std::vector<double> d =
      pcoa_test::bray_curtis(pcoa_test::sparse_counts(ORDER, 60, 4242u, 0.6, 30.0, 2), ORDER, 60);
  return d;
}

void load(pcoa::Workspace& ws, const std::vector<double>& d, int n) {
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) ws.d(i, j) = d[(i - 1) + static_cast<std::size_t>(n) * (j - 1)];
}

bool same_bits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// What a caller takes from an analysis, copied out of its workspace.
struct Values {
  pcoa::Analysis result;
  std::vector<double> eigval, first_eigval, coordinates;
};

Values run(pcoa::Workspace& ws, int n, Method method) {
  pcoa::Observer quiet;
  load(ws, distances(), n);
  Values v;
  v.result = pcoa::analyse(ws, n, pcoa::Options{method, false}, quiet);
  for (int k = 1; k <= n; ++k) {
    v.eigval.push_back(ws.eigval(k));
    v.first_eigval.push_back(v.result.passes == 2 ? ws.first_eigval(k) : 0.0);
  }
  for (int j = 1; j <= v.result.axes; ++j)
    for (int i = 1; i <= n; ++i) v.coordinates.push_back(ws.alpha(i, j));
  return v;
}

void expect_same(const std::vector<double>& a, const std::vector<double>& b, const char* what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t k = 0; k < a.size(); ++k) {
    ASSERT_TRUE(same_bits(a[k], b[k])) << what << " " << k << ": " << a[k] << " vs " << b[k];
  }
}

// The storage of a console build raised to a capacity of 1000: leading
// dimension 1000 over caller storage, as the console program lays it out.
constexpr int RAISED = 1000;
std::byte* raised_storage() {
  static std::byte* storage = static_cast<std::byte*>(
      ::operator new[](pcoa::Workspace::bytes(RAISED, RAISED, RAISED), std::align_val_t{64}));
  return storage;
}

TEST(Core, AboveCapacityTheSameBitsAsARaisedCapacityLayout) {
  pcoa::Workspace made(ORDER, 0);  // leading dimension 704
  pcoa::Workspace raised(RAISED, RAISED, RAISED, raised_storage());
  for (Method method : {Method::none, Method::lingoes, Method::cailliez}) {
    SCOPED_TRACE(static_cast<int>(method));
    const Values a = run(made, ORDER, method);
    const Values b = run(raised, ORDER, method);
    ASSERT_EQ(a.result.status, pcoa::Status::done);
    ASSERT_EQ(b.result.status, pcoa::Status::done);
    EXPECT_EQ(a.result.passes, method == Method::none ? 1 : 2);
    EXPECT_EQ(a.result.passes, b.result.passes);
    EXPECT_EQ(a.result.axes, b.result.axes);
    EXPECT_TRUE(same_bits(a.result.lambda, b.result.lambda));
    EXPECT_TRUE(same_bits(a.result.c2, b.result.c2));
    EXPECT_EQ(a.result.complex, b.result.complex);
    for (int p = 0; p < 2; ++p) {
      EXPECT_TRUE(same_bits(a.result.pass[p].trace, b.result.pass[p].trace));
      EXPECT_TRUE(same_bits(a.result.pass[p].sum, b.result.pass[p].sum));
    }
    expect_same(a.eigval, b.eigval, "eigenvalue");
    expect_same(a.first_eigval, b.first_eigval, "first-pass eigenvalue");
    expect_same(a.coordinates, b.coordinates, "coordinate");
    if (method == Method::lingoes) {
      EXPECT_LT(a.result.lambda, 0.0);
    }
    if (method == Method::cailliez) {
      EXPECT_GT(a.result.c2, 0.0);
    }
  }
}

TEST(Core, NothingIsAllocatedDuringAnAnalysis) {
  const int n = ORDER;
  const int p = 40;
  pcoa::Workspace ws(n, p);
  const std::vector<double> y = pcoa_test::sparse_counts(n, p, 77u, 0.5, 20.0, 2);
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= p; ++k) ws.alpha(i, k) = y[(i - 1) * p + (k - 1)];
  pcoa::Observer quiet;

  pcoa_test::start_counting_allocations();
  const pcoa::DomainCheck transformed = pcoa::transform(ws.alpha, n, p, pcoa::Transform::sqrt);
  const pcoa::DomainCheck measured =
      pcoa::distance(ws.alpha, ws.d, ws.colsum, ws.rowsum, n, p, pcoa::Coefficient::bray_curtis);
  const pcoa::Analysis result = pcoa::analyse(ws, n, pcoa::Options{Method::cailliez, true}, quiet);
  const long allocations = pcoa_test::stop_counting_allocations();

  ASSERT_FALSE(transformed.failed());
  ASSERT_FALSE(measured.failed());
  ASSERT_EQ(result.status, pcoa::Status::done);
  EXPECT_EQ(result.passes, 2);
  EXPECT_EQ(allocations, 0);
  // The counter counts: a vector made in the window is seen.
  EXPECT_EQ(pcoa_test::allocations_during([] { std::vector<int> seen(3); }), 1);
}

TEST(Core, AnOrderBeyondTheWorkspaceIsRefused) {
  pcoa::Workspace ws(5, 0);
  pcoa::Observer quiet;
  EXPECT_EQ(pcoa::analyse(ws, 6, pcoa::Options{}, quiet).status, pcoa::Status::order_too_large);
  EXPECT_EQ(pcoa::analyse(ws, 0, pcoa::Options{}, quiet).status, pcoa::Status::order_too_large);
}

TEST(Core, AnInterruptEndsTheAnalysis) {
  pcoa::Workspace ws(3, 0);
  const std::vector<double> d = {0, 1, 1, 1, 0, 3, 1, 3, 0};
  load(ws, d, 3);
  std::atomic<bool> interrupt{true};
  ws.scratch.interrupt = &interrupt;
  pcoa::Observer quiet;
  const pcoa::Analysis result = pcoa::analyse(ws, 3, pcoa::Options{Method::cailliez, false}, quiet);
  EXPECT_EQ(result.status, pcoa::Status::interrupted);
  EXPECT_EQ(result.passes, 0);
  interrupt = false;
  EXPECT_EQ(pcoa::analyse(ws, 3, pcoa::Options{Method::cailliez, false}, quiet).status,
            pcoa::Status::done);
}

// Sets the interrupt flag when the analysis reaches a given point, so that
// the next check, inside a solver, sees it.
struct InterruptAt : pcoa::Observer {
  std::atomic<bool>* flag;
  bool at_special;      // at the Special matrix (elmhes, hqr), else at the trace (tred2, tqli)
  bool solved = false;  // a solver finished after the flag was set
  InterruptAt(std::atomic<bool>* f, bool special) : flag(f), at_special(special) {}
  void trace(double) override {
    if (!at_special) *flag = true;
  }
  void eigenvalues(pcoa::VectorView, int) override {
    if (*flag) solved = true;
  }
  void special_matrix_begins() override {
    if (at_special) *flag = true;
  }
  void cailliez_constant(double) override {
    if (*flag) solved = true;
  }
};

TEST(Core, AnInterruptReachesTheSolvers) {
  pcoa::Workspace ws(ORDER, 0);
  for (bool at_special : {false, true}) {
    SCOPED_TRACE(at_special);
    load(ws, distances(), ORDER);
    std::atomic<bool> flag{false};
    ws.scratch.interrupt = &flag;
    InterruptAt observer(&flag, at_special);
    const pcoa::Analysis result =
        pcoa::analyse(ws, ORDER, pcoa::Options{Method::cailliez, false}, observer);
    EXPECT_EQ(result.status, pcoa::Status::interrupted);
    EXPECT_EQ(result.passes, 1);
    EXPECT_FALSE(observer.solved);
  }
}

// Records the observer's calls as short words.
struct Recorder : pcoa::Observer {
  std::vector<std::string> calls;
  void pass_begins(int pass) override { calls.push_back("pass" + std::to_string(pass)); }
  void matrix(pcoa::Stage stage, pcoa::MatrixView, int order) override {
    calls.push_back("m" + std::to_string(static_cast<int>(stage)) + ":" + std::to_string(order));
  }
  void trace(double) override { calls.push_back("trace"); }
  void eigenvalues(pcoa::VectorView, int) override { calls.push_back("eigen"); }
  void no_negative_eigenvalues() override { calls.push_back("none-negative"); }
  void negative_eigenvalues_ignored() override { calls.push_back("ignored"); }
  void lingoes_constant(double) override { calls.push_back("c1"); }
  void eigenvalue_sum(double, bool) override { calls.push_back("sum"); }
  void special_matrix_begins() override { calls.push_back("special"); }
  void special_eigenvalues(pcoa::VectorView, pcoa::VectorView, int order, bool) override {
    calls.push_back("wr:" + std::to_string(order));
  }
  void cailliez_constant(double) override { calls.push_back("c2"); }
  void pass_ends(int pass) override { calls.push_back("end" + std::to_string(pass)); }
};

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += (s.empty() ? "" : " ") + x;
  return s;
}

TEST(Core, TheObserverIsToldInTheOrderOfTheListing) {
  // Three objects whose triangle inequality fails: one negative eigenvalue.
  pcoa::Workspace ws(3, 0);
  const std::vector<double> d = {0, 1, 1, 1, 0, 3, 1, 3, 0};
  struct Case {
    Method method;
    bool intermediate;
    const char* calls;
  } cases[] = {
      {Method::none, false, "pass1 trace eigen ignored sum end1"},
      {Method::lingoes, false, "pass1 trace eigen c1 sum end1 pass2 trace eigen sum end2"},
      {Method::cailliez, false, "pass1 trace eigen sum special c2 end1 pass2 trace eigen sum end2"},
      {Method::cailliez, true,
       "pass1 m0:3 m1:3 trace eigen sum special m2:3 m3:3 m4:3 m5:3 m6:6 wr:6 c2 end1 "
       "pass2 m0:3 m1:3 trace eigen sum end2"},
  };
  for (const Case& c : cases) {
    load(ws, d, 3);
    Recorder r;
    const pcoa::Analysis result = pcoa::analyse(ws, 3, pcoa::Options{c.method, c.intermediate}, r);
    EXPECT_EQ(result.status, pcoa::Status::done);
    EXPECT_EQ(joined(r.calls), c.calls);
  }
  // Euclidean distances (a right triangle): nothing to correct, one pass.
  const std::vector<double> e = {0, 3, 4, 3, 0, 5, 4, 5, 0};
  load(ws, e, 3);
  Recorder r;
  EXPECT_EQ(pcoa::analyse(ws, 3, pcoa::Options{Method::cailliez, false}, r).passes, 1);
  EXPECT_EQ(joined(r.calls), "pass1 trace eigen none-negative sum end1");
}

}  // namespace
