/*
 * Fits numeric variables as directions, and factors as group centroids, to the axes of an
 * ordination, with an r2 and a permutation p-value for each. The axes are first factored into an
 * orthonormal q and a triangular r, on which every vector fit depends. The observed fits are then
 * computed, and the permutations recompute r2 against them from shuffled values or codes. FitSpace
 * carries the scratch between these steps, and its t, sums and counts are overwritten by each fit,
 * so results are copied out at once.
 */
#include "ordination/fit.hpp"

#include <cmath>
#include <limits>

#include "core/permutations.hpp"

namespace pcoa {

namespace {

using Index = std::ptrdiff_t;

double dot(const double* a, const double* b, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

// Gram-Schmidt on the centred axes, each orthogonalised twice, so that q is
// orthonormal to rounding even for nearly dependent axes: x_c = q r.
FitOutcome factor_axes(const FitProblem& p, FitSpace& s) {
  const int n = p.n, k = p.k;
  for (int a = 0; a < k; ++a) {
    double* v = s.q.data() + static_cast<Index>(a) * n;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += p.x(i + 1, a + 1);
    const double mean = sum / n;
    for (int i = 0; i < n; ++i) v[i] = p.x(i + 1, a + 1) - mean;
    const double size = std::sqrt(dot(v, v, n));
    for (int b = 0; b < k; ++b) s.r[static_cast<Index>(b) * k + a] = 0.0;
    // The second round removes what rounding left of the earlier axes. Its coefficients are added
    // to those of the first, which keeps x_c = q r true.
    for (int round = 0; round < 2; ++round) {
      for (int b = 0; b < a; ++b) {
        const double* u = s.q.data() + static_cast<Index>(b) * n;
        const double c = dot(u, v, n);
        for (int i = 0; i < n; ++i) v[i] -= c * u[i];
        s.r[static_cast<Index>(b) * k + a] += c;
      }
    }
    const double rest = std::sqrt(dot(v, v, n));
    // Compares what is left of the axis with its centred length, so the test does not depend on
    // the scale of the data. A constant axis has size 0 and is refused here too, before the
    // division by rest.
    if (!(size > 0.0) || !(rest > FIT_REACH * size)) return {FitOutcome::Kind::axes_dependent, a};
    for (int i = 0; i < n; ++i) v[i] /= rest;
    s.r[static_cast<Index>(a) * k + a] = rest;
  }
  return {};
}

// r^2 of the centred values c (sum of squares ss) placed by order (or in
// their own places when order is null); leaves q'c in t.
double vector_r2(const FitSpace& s, int n, int k, const double* c, const int* order, double ss,
                 double* t) {
  // Because the columns of q are orthonormal, the squared projections add up to the explained sum
  // of squares. Reordering c changes neither its mean nor ss, so permutations reuse both.
  double explained = 0.0;
  for (int a = 0; a < k; ++a) {
    const double* u = s.q.data() + static_cast<Index>(a) * n;
    double sum = 0.0;
    if (order) {
      for (int i = 0; i < n; ++i) sum += u[i] * c[order[i]];
    } else {
      for (int i = 0; i < n; ++i) sum += u[i] * c[i];
    }
    t[a] = sum;
    explained += sum * sum;
  }
  return explained / ss;
}

// The sum of squares of the coordinates about the centroids of the groups
// g[0..n-1] (codes 0 .. levels - 1); the centroids are left in s.sums.
double within(const FitProblem& p, FitSpace& s, const int* g, int levels) {
  // Each code must lie in 0 .. levels - 1, and levels must not exceed the max_levels the space was
  // made with, as codes index counts and sums directly.
  const int n = p.n, k = p.k;
  for (int l = 0; l < levels; ++l) s.counts[static_cast<std::size_t>(l)] = 0;
  for (Index c = 0; c < static_cast<Index>(levels) * k; ++c)
    s.sums[static_cast<std::size_t>(c)] = 0.0;
  for (int i = 0; i < n; ++i) {
    ++s.counts[static_cast<std::size_t>(g[i])];
    for (int a = 0; a < k; ++a) s.sums[static_cast<std::size_t>(g[i]) * k + a] += p.x(i + 1, a + 1);
  }
  for (int l = 0; l < levels; ++l) {
    const int m = s.counts[static_cast<std::size_t>(l)];
    for (int a = 0; a < k; ++a) {
      double& v = s.sums[static_cast<std::size_t>(l) * k + a];
      // An empty group gets a centroid of 0 instead of 0 / 0; no object refers to it, so the sum
      // of squares is unaffected.
      v = m > 0 ? v / m : 0.0;
    }
  }
  double ss = 0.0;
  for (int a = 0; a < k; ++a) {
    for (int i = 0; i < n; ++i) {
      const double d = p.x(i + 1, a + 1) - s.sums[static_cast<std::size_t>(g[i]) * k + a];
      ss += d * d;
    }
  }
  return ss;
}

}  // namespace

// At least one level is reserved even without factors, because the total sum of squares is taken
// as a single group.
FitSpace::FitSpace(int n, int k, int vectors, int max_levels)
    : q(static_cast<std::size_t>(n) * k),
      r(static_cast<std::size_t>(k) * k),
      t(static_cast<std::size_t>(k)),
      centred(static_cast<std::size_t>(n) * vectors),
      squares(static_cast<std::size_t>(vectors)),
      order(static_cast<std::size_t>(n)),
      groups(static_cast<std::size_t>(n)),
      sums(static_cast<std::size_t>(max_levels > 1 ? max_levels : 1) * k),
      counts(static_cast<std::size_t>(max_levels > 1 ? max_levels : 1)) {}

FitOutcome fit_variables(const FitProblem& p, FitSpace& s, const FitResults& out) {
  const int n = p.n, k = p.k;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (const FitOutcome f = factor_axes(p, s); !f) return f;

  // Vectors, then their permutations.
  for (int v = 0; v < p.vectors; ++v) {
    const double* y = p.values + static_cast<Index>(v) * n;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += y[i];
    const double mean = sum / n;
    double ss = 0.0;
    for (int i = 0; i < n; ++i) {
      const double d = y[i] - mean;
      ss += d * d;
    }
    // A constant variable has nothing to explain and would make r2 a division by 0, so the whole
    // fit ends with its index.
    if (!(ss > 0.0)) return {FitOutcome::Kind::constant_vector, v};
    double* c = s.centred.data() + static_cast<Index>(v) * n;
    for (int i = 0; i < n; ++i) c[i] = y[i] - mean;
    s.squares[static_cast<std::size_t>(v)] = ss;
    out.vector_r2[v] = vector_r2(s, n, k, c, nullptr, ss, s.t.data());
    // The coefficients b of r b = q'c, by back substitution, then made of
    // length 1.
    double* b = out.direction + static_cast<Index>(v) * k;
    // Works upwards from the last axis, since r is upper triangular. With r rows (2, 1) and (0, 4)
    // and t = (3, 4), b is 4 / 4 = 1 and then (3 - 1) / 2 = 1, which becomes about (0.707, 0.707)
    // at length 1.
    for (int a = k - 1; a >= 0; --a) {
      double rest = s.t[static_cast<std::size_t>(a)];
      for (int j = a + 1; j < k; ++j) rest -= s.r[static_cast<Index>(a) * k + j] * b[j];
      b[a] = rest / s.r[static_cast<Index>(a) * k + a];
    }
    double length = 0.0;
    for (int a = 0; a < k; ++a) length += b[a] * b[a];
    length = std::sqrt(length);
    for (int a = 0; a < k; ++a) b[a] = length > 0.0 ? b[a] / length : 0.0;
    out.vector_p[v] = nan;
  }

  double total = 0.0;
  if (p.factors > 0) {
    // With every object in group 0 the centroid is the overall mean, so within returns the total
    // sum of squares.
    for (int i = 0; i < n; ++i) s.groups[static_cast<std::size_t>(i)] = 0;
    total = within(p, s, s.groups.data(), 1);
  }
  double* centroid = out.centroid;
  for (int f = 0; f < p.factors; ++f) {
    const int* g = p.codes + static_cast<Index>(f) * n;
    const int levels = p.levels[f];
    const double w = within(p, s, g, levels);
    out.factor_r2[f] = total > 0.0 ? 1.0 - w / total : 0.0;
    // Copied before the next call of within replaces s.sums. The centroids of the factors lie back
    // to back, each block as long as that factor's own number of levels.
    for (Index c = 0; c < static_cast<Index>(levels) * k; ++c)
      centroid[c] = s.sums[static_cast<std::size_t>(c)];
    centroid += static_cast<Index>(levels) * k;
    out.factor_p[f] = nan;
  }
  // Without permutations the p-values stay NaN.
  if (p.permutations <= 0) return {};

  // Reaching counts, kept in the p-value slots until the end.
  for (int v = 0; v < p.vectors; ++v) out.vector_p[v] = 0.0;
  for (int f = 0; f < p.factors; ++f) out.factor_p[f] = 0.0;
  int* order = s.order.data();
  for (int b = 0; b < p.permutations; ++b) {
    if (p.interrupt && p.interrupt->load(std::memory_order_relaxed)) {
      // The outcome carries the number of permutations completed; the p-value slots still hold
      // bare counts at this point.
      return {FitOutcome::Kind::interrupted, b};
    }
    // One order serves all vectors and factors of permutation b, drawn from the seed and b.
    permutation(p.seed, static_cast<std::uint64_t>(b), n, order);
    for (int v = 0; v < p.vectors; ++v) {
      const double r2 = vector_r2(s, n, k, s.centred.data() + static_cast<Index>(v) * n, order,
                                  s.squares[static_cast<std::size_t>(v)], s.t.data());
      // The slack lets an arrangement that equals the observed fit up to rounding count as
      // reaching it.
      if (r2 >= out.vector_r2[v] - FIT_REACH) out.vector_p[v] += 1.0;
    }
    for (int f = 0; f < p.factors; ++f) {
      const int* g = p.codes + static_cast<Index>(f) * n;
      // Shuffling the codes keeps the group sizes and leaves the coordinates in place, so total
      // remains valid.
      for (int i = 0; i < n; ++i) s.groups[static_cast<std::size_t>(i)] = g[order[i]];
      const double w = within(p, s, s.groups.data(), p.levels[f]);
      const double r2 = total > 0.0 ? 1.0 - w / total : 0.0;
      if (r2 >= out.factor_r2[f] - FIT_REACH) out.factor_p[f] += 1.0;
    }
  }
  // The observed arrangement counts as one trial that reaches itself, so p is never 0: 4 reaching
  // out of 999 permutations give 5 / 1000 = 0.005.
  const double trials = static_cast<double>(p.permutations) + 1.0;
  for (int v = 0; v < p.vectors; ++v) out.vector_p[v] = (out.vector_p[v] + 1.0) / trials;
  for (int f = 0; f < p.factors; ++f) out.factor_p[f] = (out.factor_p[f] + 1.0) / trials;
  return {};
}

}  // namespace pcoa
