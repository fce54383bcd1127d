// The analysis as the front ends run it, through the core and what they
// share alone, every value in 17 significant digits (enough to read back
// the same double):
//
//   pcoa_core_driver METHOD SIMILARITY < matrix      n, then n x n values
//   pcoa_core_driver METHOD raw TRANSFORM COEFFICIENT < table
//                                                    n nvar, then the table
//
// METHOD is none, lingoes or cailliez; TRANSFORM and COEFFICIENT are the
// core's enumerators by position (0 none, 1 sqrt ... 6 log10(1 + y); 0
// Bray-Curtis ... 4 Euclidean).  Prints the status, the constants, the
// eigenvalues of each pass and the coordinates, one object per line.  With
// PCOA_KERNELS=portable in the environment the kernels take their portable
// form, as on a processor without AVX2.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/workspace.hpp"
#include "data/distance.hpp"
#include "data/similarity.hpp"
#include "data/transform.hpp"
#include "eigen/simd.hpp"
#include "ordination/analysis.hpp"
#include "shared/analysis.hpp"

namespace {

int read_int() {
  int v = 0;
  if (std::scanf("%d", &v) != 1) std::exit(2);
  return v;
}
double read_double() {
  double v = 0;
  if (std::scanf("%lf", &v) != 1) std::exit(2);
  return v;
}
void print_vector(const char* name, pcoa::VectorView v, int n) {
  std::printf("%s", name);
  for (int i = 1; i <= n; ++i) std::printf(" %.17g", v(i));
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const char* kernels = std::getenv("PCOA_KERNELS");
  if (kernels != nullptr && std::strcmp(kernels, "portable") == 0) {
    pcoa::simd::set_isa_for_testing(pcoa::simd::Isa::portable);
  }
  pcoa::Method method = pcoa::Method::none;
  if (std::strcmp(argv[1], "lingoes") == 0) method = pcoa::Method::lingoes;
  if (std::strcmp(argv[1], "cailliez") == 0) method = pcoa::Method::cailliez;
  const bool raw = std::strcmp(argv[2], "raw") == 0;
  if (raw && argc < 5) return 2;

  const int n = read_int();
  const int nvar = raw ? read_int() : n;
  pcoa::Workspace ws(n, nvar);
  if (raw) {
    for (int i = 1; i <= n; ++i) {
      for (int k = 1; k <= nvar; ++k) ws.alpha(i, k) = read_double();
    }
    const auto t = static_cast<pcoa::Transform>(std::atoi(argv[3]));
    const auto c = static_cast<pcoa::Coefficient>(std::atoi(argv[4]));
    if (pcoa::transform(ws.alpha, n, nvar, t).failed()) return 3;
    if (pcoa::distance(ws.alpha, ws.d, ws.colsum, ws.rowsum, n, nvar, c).failed()) return 3;
  } else {
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) ws.d(i, j) = read_double();
    }
    pcoa::to_distances(ws.d, n, std::strcmp(argv[2], "1") == 0);
  }

  pcoa::Observer quiet;
  const pcoa::Analysis a = pcoa::analyse_distances(ws, n, method, false, quiet).analysis;
  std::printf("status %d\npasses %d\naxes %d\n", static_cast<int>(a.status), a.passes, a.axes);
  std::printf("lambda %.17g\nc2 %.17g\n", a.lambda, a.c2);
  if (a.status != pcoa::Status::done) return 0;
  print_vector("eigenvalues", ws.eigval, n);
  if (a.passes == 2) print_vector("first", ws.first_eigval, n);
  for (int i = 1; i <= n; ++i) {
    std::printf("row");
    for (int j = 1; j <= a.axes; ++j) std::printf(" %.17g", ws.alpha(i, j));
    std::printf("\n");
  }
  return 0;
}
