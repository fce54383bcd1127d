// Balancing, reduction to upper Hessenberg form by stabilised elimination,
// and the QR algorithm with implicit double shifts, for all eigenvalues of
// a general real matrix.
//
// Each matrix element receives its arithmetic operations in the order of
// the algorithm, operand by operand, so that wr and wi are reproducible to
// the bit.  Only the order in which different elements are visited is
// arranged for the cache: the elimination walks the matrix column by column
// instead of row by row, and the QR step gathers its row and column
// operations into blocks of consecutive steps and applies them to the parts
// of the matrix that the next steps do not read in as few passes as the
// order of the operations allows.
#include "eigen/general.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <utility>

#include "eigen/iterations.hpp"
#include "eigen/simd.hpp"

PCOA_VECTOR_CODE

namespace pcoa {

namespace {

// Below these sizes a step of the elimination or a sweep stays on one
// thread: the calls to the team would cost more than they save, and a
// sweep's matrix passing between the caches of up to five cores costs
// more than their work saves (measured in bench/README.md).  Which thread
// does a piece of work changes no bit.
Division division{std::int64_t{1} << 21, 8, 512, 6};

}  // namespace

Division team_division() { return division; }
void set_team_division_for_testing(Division d) { division = d; }

namespace {

// balanc makes its steps in blocks of this many rows: the block's rows are
// copied out once, each step reads and scales its row there, contiguous,
// and the rows go back once at the block's end, instead of each step
// passing along a row of a column-ordered matrix, an element per cache line.
constexpr int BALANCE_ROWS = 8;
static_assert(BALANCE_ROWS * sizeof(double) <= 2 * SCRATCH_BYTES_PER_OBJECT);

// The sums of |a(i, j)| over the columns j < i0 of the rows i = i0 + b, and
// of |a(j, i)| over the rows j < i0 of the columns i = i0 + b, for b <
// Count (or for b < count, Count at a time), each in the order of j.
template <int Count>
void prefix_sums(MatrixView a, int i0, double* rows, double* columns, int count = Count) {
  const int lo = i0 - 1;
  for (int b0 = 0; b0 < count; b0 += Count) {
    double r[Count], c[Count];
    for (int b = 0; b < Count; ++b) r[b] = c[b] = 0.0;
    const double* col[Count];
    for (int b = 0; b < Count; ++b) col[b] = a.column(i0 + b0 + b);
    for (int j = 0; j < lo; ++j) {
      const double* cj = a.column(j + 1) + lo + b0;
      for (int b = 0; b < Count; ++b) {
        r[b] = r[b] + std::fabs(cj[b]);
        c[b] = c[b] + std::fabs(col[b][j]);
      }
    }
    for (int b = 0; b < Count; ++b) {
      rows[b0 + b] = r[b];
      columns[b0 + b] = c[b];
    }
  }
}

// The columns j >= i0 of the rows i0 + b, b < count (Count at a time),
// into the rows of the block (Out) or back.
template <int Count, bool Out>
void copy_rows(MatrixView a, int n, int i0, double* rows, int count = Count) {
  const int lo = i0 - 1;
  for (int b0 = 0; b0 < count; b0 += Count) {
    for (int j = lo; j < n; ++j) {
      double* cj = a.column(j + 1) + lo + b0;
      double* rj = rows + static_cast<std::ptrdiff_t>(b0) * n + j;
      for (int b = 0; b < Count; ++b) {
        if constexpr (Out) {
          rj[static_cast<std::ptrdiff_t>(b) * n] = cj[b];
        } else {
          cj[b] = rj[static_cast<std::ptrdiff_t>(b) * n];
        }
      }
    }
  }
}

}  // namespace

std::size_t balance_scratch_bytes(int n) {
  return sizeof(double) * BALANCE_ROWS * static_cast<std::size_t>(std::max(n, 0));
}

SolverStatus balanc(MatrixView a, int n, Scratch scratch) {
  if (balance_scratch_bytes(n) > scratch.bytes) return SolverStatus::scratch_too_small;
  constexpr double radix = 2.0;
  constexpr double sqrdx = 4.0;  // radix squared
  // The balancing test uses the single-precision 0.95, widened.
  constexpr double factor = static_cast<double>(0.95f);
  // The block's rows i0 + b, columns j >= i0 (1-based), at
  // rows[b * n + j - 1].  While the block's steps are made, its rows there
  // are the current ones and those in a are left behind.  The columns left
  // of the block are not copied: no step of the block scales them, so the
  // block's rows take their terms of the row sums in one pass, and their
  // scaling at the block's end.  Every element still takes its scalings in
  // the order of the steps, and every sum its terms in its order.  Nor
  // does a step of the block scale the rows above it: the block's columns
  // also take their terms of those rows in one pass, side by side, and
  // each step's sums are left with the terms from the block on.
  double* const rows = reinterpret_cast<double*>(scratch.data);
  double prefix[BALANCE_ROWS];         // row sums over the columns left of the block
  double column_prefix[BALANCE_ROWS];  // column sums over the rows above it
  double row_factor[BALANCE_ROWS];
  bool row_scaled[BALANCE_ROWS];

  bool last = false;
  while (!last) {
    last = true;
    for (int i0 = 1; i0 <= n; i0 += BALANCE_ROWS) {
      if (scratch.interrupted()) return SolverStatus::interrupted;
      const int i1 = std::min(i0 + BALANCE_ROWS - 1, n);
      const int count = i1 - i0 + 1;
      const int lo = i0 - 1;  // the block's rows and columns, 0-based, [lo, hi)
      const int hi = i1;
      for (int b = 0; b < count; ++b) row_scaled[b] = false;
      if (count == BALANCE_ROWS) {
        prefix_sums<BALANCE_ROWS>(a, i0, prefix, column_prefix);
      } else {
        prefix_sums<1>(a, i0, prefix, column_prefix, count);
      }
      if (count == BALANCE_ROWS) {
        copy_rows<BALANCE_ROWS, true>(a, n, i0, rows);
      } else {
        copy_rows<1, true>(a, n, i0, rows, count);
      }
      bool scaled = false;
      for (int i = i0; i <= i1; ++i) {
        // 0-based: ri[j] is a(i, j + 1) for j >= lo, ci[j] a(j + 1, i); the
        // block's rows of column i are at ri0[b * n], row i0 + b.
        double* const ri = rows + static_cast<std::ptrdiff_t>(i - i0) * n;
        double* const ci = a.column(i);
        double* const ri0 = rows + (i - 1);
        // Column i and row i without the diagonal element.
        double c = column_prefix[i - i0];
        double r = prefix[i - i0];
        for (int j = lo; j < hi; ++j) {
          if (j != i - 1) {
            c = c + std::fabs(ri0[static_cast<std::ptrdiff_t>(j - lo) * n]);
            r = r + std::fabs(ri[j]);
          }
        }
        for (int j = hi; j < n; ++j) {
          c = c + std::fabs(ci[j]);
          r = r + std::fabs(ri[j]);
        }
        if (c != 0.0 && r != 0.0) {
          double g = r / radix;
          double f = 1.0;
          const double s = c + r;
          while (c < g) {
            f = f * radix;
            c = c * sqrdx;
          }
          g = r * radix;
          while (c > g) {
            f = f / radix;
            c = c / sqrdx;
          }
          if ((c + r) / f < factor * s) {
            last = false;
            scaled = true;
            g = 1.0 / f;
            row_scaled[i - i0] = true;
            row_factor[i - i0] = g;
            for (int j = lo; j < n; ++j) ri[j] = ri[j] * g;
            for (int j = 0; j < lo; ++j) ci[j] = ci[j] * f;
            for (int b = 0; b < count; ++b) {
              double& v = ri0[static_cast<std::ptrdiff_t>(b) * n];
              v = v * f;
            }
            for (int j = hi; j < n; ++j) ci[j] = ci[j] * f;
          }
        }
      }
      if (!scaled) continue;
      for (int j = 0; j < lo; ++j) {
        double* cj = a.column(j + 1) + lo;
        for (int b = 0; b < count; ++b) {
          if (row_scaled[b]) cj[b] = cj[b] * row_factor[b];
        }
      }
      if (count == BALANCE_ROWS) {
        copy_rows<BALANCE_ROWS, false>(a, n, i0, rows);
      } else {
        copy_rows<1, false>(a, n, i0, rows, count);
      }
    }
  }
  return SolverStatus::converged;
}

namespace {

using simd::load;
using simd::mask;
using simd::nonzero;
using simd::select;
using simd::store;
using simd::vec;

// ---- elmhes -----------------------------------------------------------------
//
// For one m, after the pivot exchange, the multipliers y(i) = a(i,m-1) / x
// are all known before any update, since column m-1 is not touched by the
// updates.  Row i takes part when a(i,m-1) was not 0 before the division.
// The row operation of row i changes a(i,j) for j = m..n by -y(i)·a(m,j),
// and a(m,j) stays constant for j > m; the column operation of row i adds
// y(i)·a(j,i) into a(j,m) for every j.  So every column k > m receives one
// row update per element, and column m receives the column operations in the
// order of i, with the row update of a(i,m) between the column operations
// of rows i-1 and i.  The column operation of row k reads column k with the
// rows m+1..k already updated and the rows k+1..n not yet.  Walking the
// columns k = m+1..n in turn and doing, for column k, the column-m update of
// row k, then rows m+1..k, the column operation of k and rows k+1..n, gives
// every element its operations in the same order, on contiguous columns.
//
// The row-taking-part test is read back from the stored multiplier, which
// is not 0 exactly when a(i,m-1) was not 0, unless the division underflows.
// A step with an underflowing multiplier is done in the original order.

// One step m of the elimination row by row, as the algorithm is written.
void elimination_step_in_order(MatrixView a, int n, int m, double x) {
  for (int i = m + 1; i <= n; ++i) {
    double y = a(i, m - 1);
    if (y != 0.0) {
      y = y / x;
      a(i, m - 1) = y;
      for (int j = m; j <= n; ++j) a(i, j) = a(i, j) - y * a(m, j);
      for (int j = 1; j <= n; ++j) a(j, m) = a(j, m) + y * a(j, i);
    }
  }
}

// At large orders a step reads the whole trailing matrix from memory, and
// writing the row updates of the columns right of column m back costs as
// much traffic again.  A divided step on a team that the memory holds back
// may leave those updates unwritten (pending), and the next steps make them
// again as they read each element, by the same operations in the same
// order, before their own; the last step of a group of GROUP_STEPS, or the
// last divided step, writes every element back.  A pending update of
// element (r, k) is a(r,k) - y(r)·a(m,k) of its step m, made where y(r) is
// not 0: the step's multipliers by row and its row m by
// column are kept beside the matrix, and exchanged with the rows and
// columns they belong to.  What a step reads outside the walk is brought up
// to date first: its column m (the next step's pivot column) and its row m,
// whose multipliers are then set to 0, as it takes no more row updates.

constexpr int GROUP_STEPS = 4;

// The matrix of the Cailliez constant has twice the order of the objects.
static_assert(2 * 2 * GROUP_STEPS * sizeof(double) <= SCRATCH_BYTES_PER_OBJECT);

// The unwritten row updates of the steps since the last one written.
struct Pending {
  int count = 0;
  double* y[GROUP_STEPS] = {};  // multipliers by row, 0 where a row takes no update
  double* b[GROUP_STEPS] = {};  // a(m,k) of the step at k - 1
};

// Element (r, k) (0-based) with its pending updates made.
inline double caught_up(double v, const Pending& p, int r, int k) {
  for (int q = 0; q < p.count; ++q) {
    const double y = p.y[q][r];
    if (y != 0.0) v = v - y * p.b[q][k];
  }
  return v;
}

// How the walk meets a run of rows below row m of column k: the row update
// alone (row k takes no part), the row update then the column operation
// with the new value (rows m+1..k), or the column operation with the old
// value then the row update (rows below k).
enum class Walk { update, update_then_add, add_then_update };

// The rows [lo, hi) (0-based) of column c below row m: with Catch, first
// the pending updates (pb: their a(m,k)); then the step's row update
// c(r) - y(r)·b, with Some only where y(r) is not 0, and its column
// operation acc(r) = acc(r) + yk·c(r) as How says.  With Store the updated
// element is written back.
template <int W, bool Some, bool Store, bool Catch, Walk How>
[[gnu::always_inline]] inline void lower_rows(double* c, double* acc, const double* y, double b,
                                              double yk, const Pending& p, const double* pb, int lo,
                                              int hi) {
  int r = lo;
  for (; r + W <= hi; r += W) {
    vec<W> cv = load<W>(c + r);
    if constexpr (Catch) {
      for (int q = 0; q < p.count; ++q) {
        const vec<W> yq = load<W>(p.y[q] + r);
        cv = select<W>(nonzero<W>(yq), cv - yq * pb[q], cv);
      }
    }
    if constexpr (How == Walk::add_then_update) store<W>(acc + r, load<W>(acc + r) + yk * cv);
    const vec<W> yv = load<W>(y + r);
    vec<W> t = cv - yv * b;
    if constexpr (Some) t = select<W>(nonzero<W>(yv), t, cv);
    if constexpr (Store) store<W>(c + r, t);
    if constexpr (How == Walk::update_then_add) store<W>(acc + r, load<W>(acc + r) + yk * t);
  }
  for (; r < hi; ++r) {
    double v = c[r];
    if constexpr (Catch) {
      for (int q = 0; q < p.count; ++q) {
        if (p.y[q][r] != 0.0) v = v - p.y[q][r] * pb[q];
      }
    }
    if constexpr (How == Walk::add_then_update) acc[r] = acc[r] + yk * v;
    const double t = !Some || y[r] != 0.0 ? v - y[r] * b : v;
    if constexpr (Store) c[r] = t;
    if constexpr (How == Walk::update_then_add) acc[r] = acc[r] + yk * t;
  }
}

// acc(r) = acc(r) + yk·c(r) on the rows [lo, hi) above row m.
template <int W>
[[gnu::always_inline]] inline void column_add(double* acc, const double* c, double yk, int lo,
                                              int hi) {
  int r = lo;
  for (; r + W <= hi; r += W) store<W>(acc + r, load<W>(acc + r) + yk * load<W>(c + r));
  for (; r < hi; ++r) acc[r] = acc[r] + yk * c[r];
}

// Step m column by column, after the exchange of columns pivot and m and of
// rows pivot and m in columns m-1 and m; the row exchange of each later
// column is made as the walk reaches it.  The multipliers are in column m-1.
template <int W, bool Some>
[[gnu::always_inline]] inline void elimination_step(MatrixView a, int n, int m, int pivot,
                                                    int upper) {
  constexpr Pending none{};
  double* cm = a.column(m);
  const double* y = a.column(m - 1);
  for (int k = m + 1; k <= n; ++k) {
    double* ck = a.column(k);
    if (pivot != m) std::swap(ck[pivot - 1], ck[m - 1]);
    const double b = ck[m - 1];  // a(m,k)
    const double yk = y[k - 1];
    if (!Some || yk != 0.0) {
      // Row k's update of a(k,m), then its column operation on the rows
      // above row m that are not deferred, on the rows already updated and
      // on those still to be.
      cm[k - 1] = cm[k - 1] - yk * cm[m - 1];
      column_add<W>(cm, ck, yk, upper, m);
      lower_rows<W, Some, true, false, Walk::update_then_add>(ck, cm, y, b, yk, none, nullptr, m,
                                                              k);
      lower_rows<W, Some, true, false, Walk::add_then_update>(ck, cm, y, b, yk, none, nullptr, k,
                                                              n);
    } else {
      lower_rows<W, Some, true, false, Walk::update>(ck, nullptr, y, b, 0.0, none, nullptr, m, n);
    }
  }
}

// Rows of a part: whole cache lines of a column.
constexpr int ROWS_UNIT = 8;
// Columns ahead of the walk whose rows a part asks the memory for.
constexpr int PREFETCH_COLUMNS = 4;

// Step m divided into parts, each taking the rows [lo, hi) (0-based) of
// every column.  A row's elements take their operations in the walk's
// order, as above; the rows are independent but for the row update of
// a(k,m), which reads a(m,m) as the column operations of the rows before k
// left it.  Row m takes no row operation, so a(m,m) grows only by
// y(k)·a(m,k), and every part makes that chain itself (amm), with the same
// operations as the part whose rows hold row m.  The row exchange of the
// later columns is made before, column by column, and row m is copied out
// then (row_m): every part reads it, and in place it would share a cache
// line with the rows below it, which the part holding them writes.  Without
// Store the row updates stay pending: a column that row k's column
// operation does not read is then not visited at all.
template <int W, bool Some, bool Store>
[[gnu::always_inline]] inline void elimination_rows(MatrixView a, int n, int m, double amm,
                                                    const double* row_m, const Pending& p, int lo,
                                                    int hi) {
  double* cm = a.column(m);
  const double* y = a.column(m - 1);
  const int below = std::max(lo, m);
  for (int k = m + 1; k <= n; ++k) {
    const double yk = y[k - 1];
    const bool takes_part = !Some || yk != 0.0;
    if (!Store && !takes_part) continue;
    double* ck = a.column(k);
    if (k + PREFETCH_COLUMNS <= n) {
      // A part's rows of a column are a short run of memory, too short for
      // the processor to foresee the next one: it is asked for ahead.
      const double* next = a.column(k + PREFETCH_COLUMNS);
      for (int r = lo; r < hi; r += ROWS_UNIT) __builtin_prefetch(next + r, 1, 3);
    }
    const double b = row_m[k - 1];  // a(m,k)
    double pb[GROUP_STEPS];
    for (int q = 0; q < p.count; ++q) pb[q] = p.b[q][k - 1];
    if (takes_part) {
      if (k - 1 >= lo && k - 1 < hi) cm[k - 1] = cm[k - 1] - yk * amm;
      column_add<W>(cm, ck, yk, lo, std::min(hi, m));
      lower_rows<W, Some, Store, true, Walk::update_then_add>(ck, cm, y, b, yk, p, pb, below,
                                                              std::min(hi, k));
      lower_rows<W, Some, Store, true, Walk::add_then_update>(ck, cm, y, b, yk, p, pb,
                                                              std::max(lo, k), hi);
      amm = amm + yk * b;
    } else {
      lower_rows<W, Some, Store, true, Walk::update>(ck, nullptr, y, b, 0.0, p, pb, below, hi);
    }
  }
}

// What the parts of a step share.
struct Step {
  MatrixView a;
  int n, m;
  double amm;           // a(m,m) before the step
  const double* row_m;  // a(m,k) after the exchange, at k - 1
  const Pending* pending;
  bool all;    // every row takes part
  bool store;  // the row updates are written back
};

template <int W>
[[gnu::always_inline]] inline void elimination_share(const Step& e, Share s) {
  // A copy of its own: the caller's, on the caller's stack, would share a
  // cache line with what the caller writes while the parts run.
  const Pending p = *e.pending;
  if (e.all && e.store) {
    elimination_rows<W, false, true>(e.a, e.n, e.m, e.amm, e.row_m, p, s.lo, s.hi);
  } else if (e.all) {
    elimination_rows<W, false, false>(e.a, e.n, e.m, e.amm, e.row_m, p, s.lo, s.hi);
  } else if (e.store) {
    elimination_rows<W, true, true>(e.a, e.n, e.m, e.amm, e.row_m, p, s.lo, s.hi);
  } else {
    elimination_rows<W, true, false>(e.a, e.n, e.m, e.amm, e.row_m, p, s.lo, s.hi);
  }
}

// A part of a step, as a function of its own: a member of the team runs it
// through the team, outside the function of the kernel's instruction set.
void elimination_share_portable(const Step& e, Share s) { elimination_share<2>(e, s); }
#if PCOA_HAVE_AVX2_PATH
PCOA_TARGET_AVX2 void elimination_share_avx2(const Step& e, Share s) { elimination_share<4>(e, s); }
#endif

// Part t's rows (0-based) of a step, from row `upper` on: the rows above
// row m only take column operations, reading their elements; the rows
// below also take row operations, reading and writing them, so that a row
// below costs about twice a row above, or about as much when the updates
// stay pending; the parts get even costs, in whole cache lines.
// The row (0-based, from `upper`) where the fraction num/den of such a
// step's cost is reached, in whole cache lines.
inline int row_at_cost(int upper, int n, int m, int below_cost, std::int64_t num,
                       std::int64_t den) {
  if (num == 0) return upper;
  if (num == den) return n;
  const int above = m - upper;
  const std::int64_t cost = std::int64_t{above} + below_cost * std::int64_t{n - m};
  const std::int64_t c = cost * num / den;
  const std::int64_t row = upper + (c <= above ? c : above + (c - above) / below_cost);
  return std::clamp(static_cast<int>(row / ROWS_UNIT * ROWS_UNIT), upper, n);
}
inline Share share_of_rows(int upper, int n, int m, int t, int parts, int below_cost) {
  return Share{row_at_cost(upper, n, m, below_cost, t, parts),
               row_at_cost(upper, n, m, below_cost, t + 1, parts)};
}

// Pieces of a divided step for a team that the memory holds back: the
// members take them one after another until none is left.  The step is cut
// into PIECE_ROUNDS rounds of as many pieces as the team has members, the
// rounds' costs halving from half the step's down to the last two, which
// are equal: the first pieces walk long runs of rows of every column, which
// the memory serves best, and the last, small ones let a member that the
// memory or another process holds back leave its share to the others.  A
// smaller team takes one piece per member: each then walks one long run of
// rows of every column.
constexpr int PIECE_ROUNDS = 4;
inline Share piece_of_rows(int upper, int n, int m, int p, int members, int below_cost) {
  const auto boundary = [&](int b) -> std::int64_t {
    const int round = std::min(b / members, PIECE_ROUNDS - 1);
    const int within = b - round * members;
    // In units of 1 / (members · 2^PIECE_ROUNDS) of the cost.
    const std::int64_t start =
        std::int64_t{(1 << PIECE_ROUNDS) - (1 << (PIECE_ROUNDS - round))} * members;
    const int size = round == PIECE_ROUNDS - 1 ? 2 : 1 << (PIECE_ROUNDS - round - 1);
    return start + std::int64_t{within} * size;
  };
  const std::int64_t den = std::int64_t{members} << PIECE_ROUNDS;
  return Share{row_at_cost(upper, n, m, below_cost, boundary(p), den),
               row_at_cost(upper, n, m, below_cost, boundary(p + 1), den)};
}


// Step m divided by rows, after the pivot exchange of columns m-1 and m
// and the multipliers' division; row_m receives row m.
template <int W>
inline void divided_step(MatrixView a, int n, int m, int pivot, int upper, bool all, bool store,
                         bool bound, const Pending& p, double* row_m, Team* team) {
  const int parts = pcoa::parts(team);
  each_part(team, [&](int t) {
    const Share s = share(m + 1, n + 1, t, parts, 1);
    for (int k = s.lo; k < s.hi; ++k) {
      double* ck = a.column(k);
      if (pivot != m) std::swap(ck[pivot - 1], ck[m - 1]);
      if (p.count > 0) ck[m - 1] = caught_up(ck[m - 1], p, m - 1, k - 1);
      row_m[k - 1] = ck[m - 1];
    }
  });
  // Row m is up to date now and takes no more row updates.
  for (int q = 0; q < p.count; ++q) p.y[q][m - 1] = 0.0;
  const Step e{a, n, m, a(m, m), row_m, &p, all, store};
  const int pieces = bound ? parts * PIECE_ROUNDS : parts;
  std::atomic<int> next{0};
  each_part(team, [&](int) {
    take_each(next, pieces, [&](int piece) {
      PCOA_BY_FORM(W, elimination_share_portable, elimination_share_avx2, e,
                   bound ? piece_of_rows(upper, n, m, piece, parts, store ? 2 : 1)
                         : share_of_rows(upper, n, m, piece, pieces, store ? 2 : 1));
    });
  });
}

// Every element of the columns m..n with its pending updates made.
inline void catch_up_columns(MatrixView a, int n, int m, Pending& p) {
  for (int k = m; k <= n; ++k) {
    double* ck = a.column(k);
    for (int r = 0; r < n; ++r) ck[r] = caught_up(ck[r], p, r, k - 1);
  }
  p.count = 0;
}

// The rows above the pivot row of step m take only the step's column
// operations, a(j,m) = a(j,m) + y(k)·a(j,k) for k = m+1..n, and the column
// exchange; nothing else reads or changes them until the end of the
// reduction, since a row exchange of a later step reaches only rows below
// its pivot row and a column operation only its own column m.  The rows
// 1..m0-1 are above the pivot row of every step m0, m0+1, ...: a group of
// such steps defers their exchanges and column operations to its end and
// then makes them, UPPER_ROWS rows at a time, in one pass over the columns
// instead of one per step.  The exchanges come first, in their order; then
// each column k is read once and added, with the multiplier of each step
// m < k, into that step's own running column m.  The element a step reads
// as its column k is where the exchanges of the later steps moved it, which
// differs from column k only for the group's own columns and the later
// steps' pivots.  A step's own column, which the group's earlier steps read
// as one of theirs, keeps its value in the matrix until the pass writes the
// running columns back, so each element takes the same operations in the
// same order.
constexpr int UPPER_STEPS = 16;
constexpr int UPPER_ROWS = 32;

// The steps of an open group and their pivots.
struct Upper {
  int first = 0;  // the group's first step m0
  int count = 0;
  int pivot[UPPER_STEPS] = {};
};

// Where the exchanges of the group's steps after step first + q move the
// element that step reads as its column k.
inline int moved(const Upper& u, int q, int k) {
  for (int s = q + 1; s < u.count; ++s) {
    const int m = u.first + s;
    if (k == m) {
      k = u.pivot[s];
    } else if (k == u.pivot[s]) {
      k = m;
    }
  }
  return k;
}

// The group's deferred work on the rows [lo, hi) (0-based, hi - lo at most
// UPPER_ROWS).
template <int W>
[[gnu::always_inline]] inline void upper_rows(MatrixView a, int n, const Upper& u, int lo, int hi) {
  const int rows = hi - lo;
  const int last = u.first + u.count - 1;
  alignas(64) double sum[UPPER_STEPS][UPPER_ROWS];
  const double* y[UPPER_STEPS];
  // The later pivots beyond the group's own columns, in increasing order.
  int far[UPPER_STEPS];
  int fars = 0;
  for (int q = 0; q < u.count; ++q) {
    const int m = u.first + q;
    double* cm = a.column(m);
    if (u.pivot[q] != m) {
      double* ci = a.column(u.pivot[q]);
      for (int r = lo; r < hi; ++r) std::swap(ci[r], cm[r]);
    }
    y[q] = a.column(m - 1);
    if (q > 0 && u.pivot[q] > last) {
      int i = fars++;
      for (; i > 0 && far[i - 1] > u.pivot[q]; --i) far[i] = far[i - 1];
      far[i] = u.pivot[q];
    }
  }
  for (int q = 0; q < u.count; ++q) std::copy_n(a.column(u.first + q) + lo, rows, sum[q]);
  int next_far = 0;
  for (int k = u.first + 1; k <= n; ++k) {
    if (k + PREFETCH_COLUMNS <= n) {
      const double* ahead = a.column(k + PREFETCH_COLUMNS);
      for (int r = lo; r < hi; r += ROWS_UNIT) __builtin_prefetch(ahead + r, 0, 3);
    }
    bool moves = k <= last;
    for (; next_far < fars && far[next_far] == k; ++next_far) moves = true;
    const double* ck = a.column(k) + lo;
    const int steps = std::min(u.count, k - u.first);  // the steps m < k
    if (moves || rows < UPPER_ROWS) {
      for (int q = 0; q < steps; ++q) {
        const double yk = y[q][k - 1];
        if (yk == 0.0) continue;
        const double* c = moves ? a.column(moved(u, q, k)) + lo : ck;
        column_add<W>(sum[q], c, yk, 0, rows);
      }
      continue;
    }
    vec<W> c[UPPER_ROWS / W];
    for (int v = 0; v < UPPER_ROWS / W; ++v) c[v] = load<W>(ck + v * W);
    for (int q = 0; q < steps; ++q) {
      const double yk = y[q][k - 1];
      if (yk == 0.0) continue;
      double* s = sum[q];
      for (int v = 0; v < UPPER_ROWS / W; ++v) store<W>(s + v * W, load<W>(s + v * W) + yk * c[v]);
    }
  }
  for (int q = 0; q < u.count; ++q) std::copy_n(sum[q], rows, a.column(u.first + q) + lo);
}

template <int W>
[[gnu::always_inline]] inline void upper_runs(MatrixView a, int n, const Upper& u, int rows,
                                              std::atomic<int>& next) {
  for (int lo; (lo = UPPER_ROWS * next.fetch_add(1, std::memory_order_relaxed)) < rows;) {
    upper_rows<W>(a, n, u, lo, std::min(rows, lo + UPPER_ROWS));
  }
}
void upper_runs_portable(MatrixView a, int n, const Upper& u, int rows, std::atomic<int>& next) {
  upper_runs<2>(a, n, u, rows, next);
}
#if PCOA_HAVE_AVX2_PATH
PCOA_TARGET_AVX2 void upper_runs_avx2(MatrixView a, int n, const Upper& u, int rows,
                                      std::atomic<int>& next) {
  upper_runs<4>(a, n, u, rows, next);
}
#endif

// Makes the open group's deferred work, its runs taken by whichever member
// of the team is free, and closes the group.
template <int W>
inline void finish_upper(MatrixView a, int n, Upper& u, Team* team) {
  if (u.count == 0) return;
  const int rows = u.first - 1;
  std::atomic<int> next{0};
  each_part(team, [&](int) {
    PCOA_BY_FORM(W, upper_runs_portable, upper_runs_avx2, a, n, u, rows, next);
  });
  u.count = 0;
}

template <int W>
[[gnu::always_inline]] inline bool elmhes_body(MatrixView a, int n,
                                               const std::atomic<bool>* interrupt, Team* team,
                                               double* scratch) {
  // The steps divided by rows among the team, when the trailing matrix is
  // large (scratch: row m, and the pending updates' multipliers and rows).
  // On one thread the walk of elimination_step, which reads and writes each
  // element once per step, costs less than pending updates would.
  // The rows above are deferred where the trailing matrix is as large as
  // for a divided step, with a team or without: in the cache, reading them
  // once per step costs less than the group's pass.
  const auto defers = [&](int m) {
    return std::int64_t{n} * (n - m) >= division.elimination_elements;
  };
  const auto divided = [&](int m) {
    return team != nullptr && scratch != nullptr && m <= n - 1 && defers(m);
  };
  // With a large team the memory holds the steps back: their row updates
  // are left pending and their rows taken in pieces.
  const bool bound = team != nullptr && team->size() >= division.bound_members;
  Upper u;
  Pending p;
  for (int q = 0; q < GROUP_STEPS && scratch != nullptr; ++q) {
    p.y[q] = scratch + std::size_t{2} * q * n;
    p.b[q] = p.y[q] + n;
  }
  for (int m = 2; m <= n - 1; ++m) {
    if (interrupt != nullptr && interrupt->load(std::memory_order_relaxed)) return false;
    double* cp = a.column(m - 1);
    double* cm = a.column(m);
    // Pivot: the largest element of column m - 1 at or below row m; of
    // equal magnitudes the first wins.
    double x = 0.0;
    int pivot = m;
    for (int j = m; j <= n; ++j) {
      if (std::fabs(cp[j - 1]) > std::fabs(x)) {
        x = cp[j - 1];
        pivot = j;
      }
    }
    // Whether a multiplier underflows to 0, and whether every row below m
    // takes part: the rows m..n hold the same values before the exchange as
    // the rows m+1..n after it, with the pivot x.
    bool underflow = false;
    bool all = true;
    for (int r = m - 1; r < n && x != 0.0; ++r) {
      const double v = cp[r];
      if (v != 0.0) {
        if (v / x == 0.0) underflow = true;
      } else {
        all = false;
      }
    }
    const bool divide = divided(m);
    // A step with nothing to eliminate, or made in the original order,
    // finds the matrix as it stands: the deferred work on the rows above
    // and the pending updates are made first.  The steps that are not
    // divided follow every divided one, and the last divided step writes
    // its group back.
    const bool eliminates = x != 0.0 && !underflow;
    if (!eliminates) finish_upper<W>(a, n, u, team);
    if (p.count > 0 && !eliminates) catch_up_columns(a, n, m, p);
    // The first row (0-based) that the step reaches above row m itself.
    int upper = 0;
    if (eliminates && (u.count > 0 || defers(m))) {
      if (u.count == 0) u.first = m;
      u.pivot[u.count++] = pivot;
      upper = u.first - 1;
    }
    if (pivot != m) {
      // A row exchange and a column exchange commute here, since the row
      // exchange covers both exchanged columns: columns first, whole but
      // for the rows above that are deferred.
      double* ci = a.column(pivot);
      for (int j = upper; j < n; ++j) std::swap(ci[j], cm[j]);
      std::swap(cp[pivot - 1], cp[m - 1]);
      std::swap(cm[pivot - 1], cm[m - 1]);
      for (int q = 0; q < p.count; ++q) {
        std::swap(p.y[q][pivot - 1], p.y[q][m - 1]);
        std::swap(p.b[q][pivot - 1], p.b[q][m - 1]);
      }
    }
    if (p.count > 0) {
      for (int r = 0; r < n; ++r) cm[r] = caught_up(cm[r], p, r, m - 1);
    }
    // A pivot other than row m is never 0, so x = 0 leaves nothing to do.
    if (x == 0.0) continue;
    if (underflow) {
      for (int k = m + 1; k <= n && pivot != m; ++k) std::swap(a(pivot, k), a(m, k));
      elimination_step_in_order(a, n, m, x);
      continue;
    }
    for (int r = m; r < n; ++r) {
      if (cp[r] != 0.0) cp[r] = cp[r] / x;
    }
    if (divide) {
      const bool store = !bound || p.count >= GROUP_STEPS - 1 || !divided(m + 1);
      divided_step<W>(a, n, m, pivot, upper, all, store, bound, p, p.b[p.count], team);
      if (store) {
        p.count = 0;
      } else {
        double* yp = p.y[p.count];
        for (int r = 0; r < n; ++r) yp[r] = r < m ? 0.0 : cp[r];
        ++p.count;
      }
    } else if (all) {
      elimination_step<W, false>(a, n, m, pivot, upper);
    } else {
      elimination_step<W, true>(a, n, m, pivot, upper);
    }
    if (u.count == UPPER_STEPS || !defers(m + 1)) finish_upper<W>(a, n, u, team);
  }
  finish_upper<W>(a, n, u, team);
  return true;
}

// ---- hqr --------------------------------------------------------------------
//
// One double-shift step k changes rows k..k+2 of columns k..nn (its row
// operation), then columns k..k+2 of rows l..min(nn, k+3) (its column
// operation); the parameters of step k+1 read column k near the diagonal.
// For a block of consecutive steps k0..k1, the rows above k0 receive only
// column operations of the block and are read by no other part of it, so
// they take them at the end of the block in one pass, every element taking
// the block's operations in their order.  The columns beyond k1+2 receive
// only row operations of the block, and nothing reads them before the block
// that reaches them as its own columns: so a column takes the row operations
// of all earlier steps of the sweep when its block begins, in one pass down
// the column, and the column operations of its block right after, while it
// is still in cache.  The rest is done step by step.

constexpr int STEPS_PER_BLOCK = 16;

// The reflector of one step: the factors of its row and column operations.
struct Reflector {
  double x, y, z, q, r;
  bool active;  // false when s = 0: the step changes nothing
};
// The reflectors of the steps m..nn-1 of one double-shift step, n of them
// for order n, are kept in the scratch.
static_assert(sizeof(Reflector) * 2 <= SCRATCH_BYTES_PER_OBJECT);

// Row operation of a step on column j: rows k, k+1 and, with three, k+2.
[[gnu::always_inline]] inline void row_operation(double* cj, const Reflector& e, bool three) {
  double p = cj[0] + e.q * cj[1];
  if (three) {
    p = p + e.r * cj[2];
    cj[2] = cj[2] - p * e.z;
  }
  cj[1] = cj[1] - p * e.y;
  cj[0] = cj[0] - p * e.x;
}

// Column operation of a step k on row i of columns c0 = k, c1, c2.
[[gnu::always_inline]] inline void column_operation(double& c0, double& c1, double& c2,
                                                    const Reflector& e, bool three) {
  double p = e.x * c0 + e.y * c1;
  if (three) {
    p = p + e.z * c2;
    c2 = c2 - p * e.r;
  }
  c1 = c1 - p * e.q;
  c0 = c0 - p;
}

// Row k of W columns, ld apart, as one vector: column j in lane j.
template <int W>
[[gnu::always_inline]] inline vec<W> gather(const double* p, std::ptrdiff_t ld) {
  if constexpr (W == 2) {
    return vec<W>{p[0], p[ld]};
  } else {
    return vec<W>{p[0], p[ld], p[2 * ld], p[3 * ld]};
  }
}
template <int W>
[[gnu::always_inline]] inline void scatter(double* p, std::ptrdiff_t ld, const vec<W>& v) {
  p[0] = v[0];
  p[ld] = v[1];
  if constexpr (W == 4) {
    p[2 * ld] = v[2];
    p[3 * ld] = v[3];
  }
}

// The row operations of steps k0..k1 (all with three rows) on the columns
// j = j0..j1, rows k0..k1+2: each column in one pass down its rows, U·W
// columns side by side in the lanes of U vectors; returns the first column
// left over.
template <int W, int U>
[[gnu::always_inline]] inline int row_operations_down(MatrixView a, const Reflector* e, int k0,
                                                      int k1, int j0, int j1) {
  const std::ptrdiff_t ld = a.ld;
  int j = j0;
  for (; j + U * W - 1 <= j1; j += U * W) {
    double* base = &a(k0, j);
    vec<W> r0[U], r1[U];
#pragma GCC unroll 4
    for (int u = 0; u < U; ++u) {
      r0[u] = gather<W>(base + u * W * ld, ld);
      r1[u] = gather<W>(base + u * W * ld + 1, ld);
    }
    for (int k = k0; k <= k1; ++k) {
      const Reflector& f = e[k - k0];
      double* row = base + (k - k0);
#pragma GCC unroll 4
      for (int u = 0; u < U; ++u) {
        vec<W> r2 = gather<W>(row + u * W * ld + 2, ld);
        if (f.active) {
          vec<W> p = r0[u] + f.q * r1[u];
          p = p + f.r * r2;
          r2 = r2 - p * f.z;
          r1[u] = r1[u] - p * f.y;
          r0[u] = r0[u] - p * f.x;
        }
        scatter<W>(row + u * W * ld, ld, r0[u]);
        r0[u] = r1[u];
        r1[u] = r2;
      }
    }
    double* row = base + (k1 - k0 + 1);
#pragma GCC unroll 4
    for (int u = 0; u < U; ++u) {
      scatter<W>(row + u * W * ld, ld, r0[u]);
      scatter<W>(row + u * W * ld + 1, ld, r1[u]);
    }
  }
  return j;
}

// The same for all the columns j0..j1: four vectors, then two, then one,
// then the last columns one at a time, side by side.
template <int W>
[[gnu::always_inline]] inline void deferred_row_operations(MatrixView a, const Reflector* e, int k0,
                                                           int k1, int j0, int j1) {
  int j = row_operations_down<W, 4>(a, e, k0, k1, j0, j1);
  j = row_operations_down<W, 2>(a, e, k0, k1, j, j1);
  j = row_operations_down<W, 1>(a, e, k0, k1, j, j1);
  if (j > j1) return;
  for (int k = k0; k <= k1; ++k) {
    if (!e[k - k0].active) continue;
    for (int c = j; c <= j1; ++c) row_operation(&a(k, c), e[k - k0], true);
  }
}

// The column operations of steps k0..k1 on the rows i0..i1 (1-based), each
// row taking the steps in order while the three columns of a step pass by.
// Step nn-1, if in the block, works on two columns.  The rows of each new
// column are asked for COLUMNS_AHEAD steps ahead: consecutive columns lie a
// whole column apart, where the processor does not guess the next address.
constexpr int COLUMNS_AHEAD = 8;
template <int W>
[[gnu::always_inline]] inline void deferred_column_operations(MatrixView a, const Reflector* e,
                                                              int k0, int k1, int nn, int i0,
                                                              int i1) {
  constexpr int U = 4;  // vectors side by side
  const bool last_is_two = k1 == nn - 1;
  int r = i0 - 1;     // 0-based row
  const int hi = i1;  // 0-based end
  for (; r + U * W <= hi; r += U * W) {
    vec<W> c0[U], c1[U];
    const double* base0 = a.column(k0) + r;
    const double* base1 = a.column(k0 + 1) + r;
#pragma GCC unroll 8
    for (int u = 0; u < U; ++u) {
      c0[u] = load<W>(base0 + u * W);
      c1[u] = load<W>(base1 + u * W);
    }
    for (int k = k0; k <= k1; ++k) {
      const Reflector& f = e[k - k0];
      const bool three = k != nn - 1;
      double* out = a.column(k) + r;
      if (three) {
        const double* in = a.column(k + 2) + r;
        if (k + COLUMNS_AHEAD <= k1) {
          const double* ahead = a.column(k + 2 + COLUMNS_AHEAD) + r;
          __builtin_prefetch(ahead, 1, 3);
          __builtin_prefetch(ahead + U * W / 2, 1, 3);
          __builtin_prefetch(ahead + U * W - 1, 1, 3);
        }
#pragma GCC unroll 8
        for (int u = 0; u < U; ++u) {
          vec<W> c2 = load<W>(in + u * W);
          if (f.active) {
            vec<W> p = f.x * c0[u] + f.y * c1[u];
            p = p + f.z * c2;
            c2 = c2 - p * f.r;
            c1[u] = c1[u] - p * f.q;
            c0[u] = c0[u] - p;
          }
          store<W>(out + u * W, c0[u]);
          c0[u] = c1[u];
          c1[u] = c2;
        }
      } else {
#pragma GCC unroll 8
        for (int u = 0; u < U; ++u) {
          if (f.active) {
            vec<W> p = f.x * c0[u] + f.y * c1[u];
            c1[u] = c1[u] - p * f.q;
            c0[u] = c0[u] - p;
          }
          store<W>(out + u * W, c0[u]);
          c0[u] = c1[u];
        }
      }
    }
    double* out0 = a.column(k1 + 1) + r;
#pragma GCC unroll 8
    for (int u = 0; u < U; ++u) store<W>(out0 + u * W, c0[u]);
    if (!last_is_two) {
      double* out1 = a.column(k1 + 2) + r;
#pragma GCC unroll 8
      for (int u = 0; u < U; ++u) store<W>(out1 + u * W, c1[u]);
    }
  }
  for (; r < hi; ++r) {
    for (int k = k0; k <= k1; ++k) {
      const Reflector& f = e[k - k0];
      if (!f.active) continue;
      const bool three = k != nn - 1;
      double dummy = 0.0;
      column_operation(a.column(k)[r], a.column(k + 1)[r], three ? a.column(k + 2)[r] : dummy, f,
                       three);
    }
  }
}

// The steps k0..k1 of a block of the sweep that starts at step m: each
// step's reflector, made from the column before it (step m's from p, q, r
// of the search), its row operation on the columns k..jnear and its column
// operation on the rows from k0 down to min(nn, k+3).
[[gnu::always_inline]] inline void block_steps(MatrixView a, int l, int m, int nn, int k0, int k1,
                                               int jnear, Reflector* sweep, double p, double q,
                                               double r) {
  double x = 0.0;
  for (int k = k0; k <= k1; ++k) {
    if (k != m) {
      p = a(k, k - 1);
      q = a(k + 1, k - 1);
      r = (k != nn - 1) ? a(k + 2, k - 1) : 0.0;
      x = std::fabs(p) + std::fabs(q) + std::fabs(r);
      if (x != 0.0) {
        p = p / x;
        q = q / x;
        r = r / x;
      }
    }
    double s = std::sqrt(p * p + q * q + r * r);
    if (p < 0.0) s = -s;
    Reflector& e = sweep[k - m];
    e.active = s != 0.0;
    if (s != 0.0) {
      if (k == m) {
        if (l != m) a(k, k - 1) = -a(k, k - 1);
      } else {
        a(k, k - 1) = -s * x;
      }
      p = p + s;
      x = p / s;
      const double y = q / s;
      const double z = r / s;
      q = q / p;
      r = r / p;
      e.x = x;
      e.y = y;
      e.z = z;
      e.q = q;
      e.r = r;
      const bool three = k != nn - 1;
      // Rows, on the columns near the diagonal.
      for (int j = k; j <= jnear; ++j) row_operation(&a(k, j), e, three);
      // Columns, on the rows from k0 down.
      const int mmin = (nn < k + 3) ? nn : k + 3;
      double* c0 = a.column(k);
      double* c1 = a.column(k + 1);
      double* c2 = three ? a.column(k + 2) : c1;
      for (int i = k0 - 1; i < mmin; ++i) {
        double dummy = 0.0;
        column_operation(c0[i], c1[i], three ? c2[i] : dummy, e, three);
      }
    }
  }
}

// One sweep, steps m..nn-1, on one thread.
template <int W>
[[gnu::always_inline]] inline void sweep_alone(MatrixView a, int l, int m, int nn, Reflector* sweep,
                                               double p, double q, double r) {
  for (int k0 = m; k0 <= nn - 1; k0 += STEPS_PER_BLOCK) {
    const int k1 = std::min(k0 + STEPS_PER_BLOCK - 1, nn - 1);
    // Columns up to jnear take the row operations step by step.
    const int jnear = std::min(nn, k1 + 2);
    // The columns of the block that no earlier block reached take the
    // row operations of the earlier steps first.
    if (k0 > m && k0 + 2 <= jnear) {
      deferred_row_operations<W>(a, sweep, m, k0 - 1, k0 + 2, jnear);
    }
    block_steps(a, l, m, nn, k0, k1, jnear, sweep, p, q, r);
    if (k0 > l) deferred_column_operations<W>(a, sweep + (k0 - m), k0, k1, nn, l, k0 - 1);
  }
}

// ---- hqr with a team ---------------------------------------------------------
//
// The sweep goes in stretches of consecutive blocks.  When the caller has
// made the steps K0..K1 of a stretch, three parts of their work are left
// that the caller does not need at once, and the team's members do them,
// rows and columns being independent, while it makes the next stretch (it
// takes pieces of them itself when it would otherwise wait for them):
//
// - the column operations of the stretch on the rows l..K0-1, which no
//   later step of the sweep reads or writes (a row operation of step k
//   works on rows k..k+2, a column operation on columns k..k+2);
// - the row operations of every step of the sweep so far, m..K1, on the
//   columns that the stretch after the next one reaches, each column in
//   one pass down its rows: no step reads a column before its block
//   reaches it, and a column reached later takes its rows in one pass then;
// - the row operations of the stretch on the columns that the next
//   stretch's second and later blocks reach first: the caller waits for
//   these before its second block.
//
// So a block's new columns take, from the caller, the row operations from
// the start of its own stretch (from the previous stretch's start in a
// stretch's first block), those before being done by then; and the rows K0
// and below take the column operations at each block's end.  Each element
// receives its operations in their order, as on one thread.  A column
// thus takes all its row operations but its own stretch's in one pass down
// its rows, as on one thread, instead of a stretch's rows at a time in each
// stretch before it: fewer passes over the matrix.

// The work of one stretch, in pieces that the members take one at a time,
// whichever comes first, the caller too when it comes to wait for them: a
// member the system keeps waiting then holds up at most the piece it took.
// The pieces of the next stretch's columns come first, then the longest,
// the passes down the columns of the stretch after the next.
struct FarWork {
  MatrixView a;
  const Reflector* e;  // step k0's reflector
  int k0, k1, nn;
  int next_lo, next_hi;    // columns of the next stretch's later blocks, [lo, hi)
  int rows_lo, rows_hi;    // rows taking the column operations, 1-based, [lo, hi)
  const Reflector* first;  // step m's reflector, the sweep's first
  int m;
  int cols_lo, cols_hi;  // columns of the stretch after the next, [lo, hi)
  int next_pieces, col_pieces, row_pieces, pieces;
  std::atomic<int>* taken;  // pieces taken
  std::atomic<int>* ready;  // pieces of the next stretch's columns done
};

constexpr int NEXT_PIECE = 4;  // columns
constexpr int ROW_PIECE = 64;  // rows
constexpr int COL_PIECE = 4;   // columns

inline int pieces_of(int lo, int hi, int size) { return (std::max(0, hi - lo) + size - 1) / size; }

FarWork far_work(MatrixView a, const Reflector* first, int m, const Reflector* e, int k0, int k1,
                 int nn, int next_lo, int next_hi, int rows_lo, int rows_hi, int cols_lo,
                 int cols_hi, std::atomic<int>* taken, std::atomic<int>* ready) {
  FarWork f{.a = a,
            .e = e,
            .k0 = k0,
            .k1 = k1,
            .nn = nn,
            .next_lo = next_lo,
            .next_hi = next_hi,
            .rows_lo = rows_lo,
            .rows_hi = rows_hi,
            .first = first,
            .m = m,
            .cols_lo = cols_lo,
            .cols_hi = cols_hi,
            .next_pieces = 0,
            .col_pieces = 0,
            .row_pieces = 0,
            .pieces = 0,
            .taken = taken,
            .ready = ready};
  f.next_pieces = pieces_of(next_lo, next_hi, NEXT_PIECE);
  f.col_pieces = pieces_of(cols_lo, cols_hi, COL_PIECE);
  f.row_pieces = pieces_of(rows_lo, rows_hi, ROW_PIECE);
  f.pieces = f.next_pieces + f.col_pieces + f.row_pieces;
  return f;
}

template <int W>
[[gnu::always_inline]] inline void far_piece(const FarWork& f, int c) {
  if (c < f.next_pieces) {
    const int lo = f.next_lo + c * NEXT_PIECE;
    deferred_row_operations<W>(f.a, f.e, f.k0, f.k1, lo, std::min(f.next_hi, lo + NEXT_PIECE) - 1);
    f.ready->fetch_add(1, std::memory_order_release);
    return;
  }
  c -= f.next_pieces;
  if (c < f.col_pieces) {
    const int lo = f.cols_lo + c * COL_PIECE;
    deferred_row_operations<W>(f.a, f.first, f.m, f.k1, lo,
                               std::min(f.cols_hi, lo + COL_PIECE) - 1);
    return;
  }
  c -= f.col_pieces;
  const int lo = f.rows_lo + c * ROW_PIECE;
  deferred_column_operations<W>(f.a, f.e, f.k0, f.k1, f.nn, lo,
                                std::min(f.rows_hi, lo + ROW_PIECE) - 1);
}

// Takes pieces until none is left, or, with below, none before that piece.
template <int W>
[[gnu::always_inline]] inline void take_pieces(const FarWork& f, int below) {
  int c = f.taken->load(std::memory_order_relaxed);
  while (c < below) {
    if (f.taken->compare_exchange_weak(c, c + 1, std::memory_order_relaxed)) {
      far_piece<W>(f, c);
      c = f.taken->load(std::memory_order_relaxed);
    }
  }
}

void far_part_portable(const FarWork& f) { take_pieces<2>(f, f.pieces); }
#if PCOA_HAVE_AVX2_PATH
PCOA_TARGET_AVX2 void far_part_avx2(const FarWork& f) { take_pieces<4>(f, f.pieces); }
#endif

// Steps per stretch for a sweep over an active part of the given order:
// the caller's share of a stretch grows with its square, the others' with
// its length times the order, so that the two are even near order / (2 ·
// members).  The others' first share, the next stretch's columns, grows
// with the square over their number and holds the caller up from its
// second block on: at most a block's worth of steps for each of them.  At
// least two blocks, and whole blocks.
inline int stretch_steps(int order, int members) {
  const int steps = std::min(order / (2 * members), STEPS_PER_BLOCK * (members - 1));
  return std::max(2, steps / STEPS_PER_BLOCK) * STEPS_PER_BLOCK;
}

// One sweep, steps m..nn-1, with a team.
template <int W>
[[gnu::always_inline]] inline void sweep_with_team(MatrixView a, int l, int m, int nn,
                                                   Reflector* sweep, double p, double q, double r,
                                                   Team& team) {
  const int stretch = stretch_steps(nn - l + 1, team.size());
  std::atomic<int> taken{0};
  std::atomic<int> ready{0};
  FarWork far = far_work(a, sweep, m, sweep, m, m, nn, 0, 0, 0, 0, 0, 0, &taken, &ready);  // none
  const auto far_part = [&far](int) { PCOA_BY_FORM(W, far_part_portable, far_part_avx2, far); };
  for (int s0 = m; s0 <= nn - 1; s0 += stretch) {
    const int s1 = std::min(s0 + stretch - 1, nn - 1);
    for (int k0 = s0; k0 <= s1; k0 += STEPS_PER_BLOCK) {
      const int k1 = std::min(k0 + STEPS_PER_BLOCK - 1, s1);
      const int jnear = std::min(nn, k1 + 2);
      // The first block's new columns take the previous stretch's row
      // operations too; the later blocks' have them from the others.
      int from = s0;
      if (k0 == s0) {
        from = std::max(m, s0 - stretch);
      } else if (k0 == s0 + STEPS_PER_BLOCK) {
        take_pieces<W>(far, far.next_pieces);
        wait_for(ready, far.next_pieces);
      }
      if (k0 > from && k0 + 2 <= jnear) {
        deferred_row_operations<W>(a, sweep + (from - m), from, k0 - 1, k0 + 2, jnear);
      }
      block_steps(a, l, m, nn, k0, k1, jnear, sweep, p, q, r);
      if (k0 > s0) deferred_column_operations<W>(a, sweep + (k0 - m), k0, k1, nn, s0, k0 - 1);
    }
    // The previous stretch's far work is done before this one's starts:
    // the two meet on the rows and columns at their common edge.
    take_pieces<W>(far, far.pieces);
    team.finish();
    // The last columns of the next stretch and of the one after it.
    const int next_end = std::min(s1 + stretch, nn - 1) + 2;
    const int after_end = std::min(s1 + 2 * stretch, nn - 1) + 2;
    taken.store(0, std::memory_order_relaxed);
    ready.store(0, std::memory_order_relaxed);
    far = far_work(a, sweep, m, sweep + (s0 - m), s0, s1, nn, s1 + 1 + STEPS_PER_BLOCK + 2,
                   std::min(next_end, nn) + 1, l, s0, next_end + 1, std::min(after_end, nn) + 1,
                   &taken, &ready);
    team.start(far_part);
  }
  take_pieces<W>(far, far.pieces);
  team.finish();
}

template <int W>
[[gnu::always_inline]] inline SolverStatus hqr_body(MatrixView a, int n, VectorView wr,
                                                    VectorView wi, Reflector* sweep,
                                                    const Scratch& control, Team* team) {
  // Norm of the Hessenberg part; row 1 contributes only a(1,1).
  double anorm = std::fabs(a(1, 1));
  for (int i = 2; i <= n; ++i)
    for (int j = i - 1; j <= n; ++j) anorm = anorm + std::fabs(a(i, j));

  int nn = n;
  double t = 0.0;  // gathers the exceptional shifts
  // 30 iterations for each eigenvalue or pair, and past them as many as
  // leave the whole reduction within 30 for every row, and at least 300.
  IterationBudget budget{30, 30 * std::max(10, n)};
  double p = 0.0, q = 0.0, r = 0.0, s = 0.0, w = 0.0, x = 0.0, y = 0.0, z = 0.0;
  while (nn >= 1) {
    int its = 0;
    for (;;) {
      // Search for a negligible subdiagonal element.
      int l;
      for (l = nn; l >= 2; --l) {
        s = std::fabs(a(l - 1, l - 1)) + std::fabs(a(l, l));
        if (s == 0.0) s = anorm;
        if (std::fabs(a(l, l - 1)) + s == s) break;
      }
      if (l < 2) l = 1;
      x = a(nn, nn);
      if (l == nn) {
        // One eigenvalue has split off.
        wr(nn) = x + t;
        wi(nn) = 0.0;
        nn = nn - 1;
        break;
      }
      y = a(nn - 1, nn - 1);
      w = a(nn, nn - 1) * a(nn - 1, nn);
      if (l == nn - 1) {
        // A 2 x 2 block has split off.
        p = 0.5 * (y - x);
        q = p * p + w;
        z = std::sqrt(std::fabs(q));
        x = x + t;
        if (q >= 0.0) {
          // A real pair.
          z = (p >= 0.0) ? p + z : p - z;
          wr(nn) = x + z;
          wr(nn - 1) = wr(nn);
          if (z != 0.0) wr(nn) = x - w / z;
          wi(nn) = 0.0;
          wi(nn - 1) = 0.0;
        } else {
          // A complex pair: negative imaginary part first.
          wr(nn) = x + p;
          wr(nn - 1) = x + p;
          wi(nn) = z;
          wi(nn - 1) = -z;
        }
        nn = nn - 2;
        break;
      }

      // No eigenvalue has split off yet.
      if (control.interrupted()) return SolverStatus::interrupted;
      if (!budget.allows(its)) return SolverStatus::no_convergence;
      if (its % 10 == 0 && its != 0) {
        // Exceptional shift, every tenth iteration of one eigenvalue.
        t = t + x;
        for (int i = 1; i <= nn; ++i) a(i, i) = a(i, i) - x;
        s = std::fabs(a(nn, nn - 1)) + std::fabs(a(nn - 1, nn - 2));
        x = 0.75 * s;
        y = x;
        w = -0.4375 * (s * s);
      }
      ++its;
      budget.spend();

      // Look for two consecutive small subdiagonal elements.
      int m;
      for (m = nn - 2; m >= l; --m) {
        z = a(m, m);
        r = x - z;
        s = y - z;
        p = (r * s - w) / a(m + 1, m) + a(m, m + 1);
        q = a(m + 1, m + 1) - z - r - s;
        r = a(m + 2, m + 1);
        s = std::fabs(p) + std::fabs(q) + std::fabs(r);
        p = p / s;
        q = q / s;
        r = r / s;
        if (m == l) break;
        const double u = std::fabs(a(m, m - 1)) * (std::fabs(q) + std::fabs(r));
        const double v =
            std::fabs(p) * (std::fabs(a(m - 1, m - 1)) + std::fabs(z) + std::fabs(a(m + 1, m + 1)));
        if (u + v == v) break;
      }

      for (int i = m + 2; i <= nn; ++i) {
        a(i, i - 2) = 0.0;
        if (i != m + 2) a(i, i - 3) = 0.0;
      }

      // Double-shift QR step on rows and columns m..nn, in blocks of steps.
      if (team != nullptr && team->size() >= division.sweep_members &&
          nn - l + 1 >= division.sweep_order) {
        sweep_with_team<W>(a, l, m, nn, sweep, p, q, r, *team);
      } else {
        sweep_alone<W>(a, l, m, nn, sweep, p, q, r);
      }
      // Back to the search; the iteration count is not reset.
    }
  }
  return SolverStatus::converged;
}

#if PCOA_HAVE_AVX2_PATH
PCOA_TARGET_AVX2 bool elmhes_avx2(MatrixView a, int n, const std::atomic<bool>* interrupt,
                                  Team* team, double* scratch) {
  return elmhes_body<4>(a, n, interrupt, team, scratch);
}
PCOA_TARGET_AVX2 SolverStatus hqr_avx2(MatrixView a, int n, VectorView wr, VectorView wi,
                                       Reflector* sweep, const Scratch& control, Team* team) {
  return hqr_body<4>(a, n, wr, wi, sweep, control, team);
}
#endif

SolverStatus reduce_to_hessenberg(MatrixView a, int n, const std::atomic<bool>* interrupt,
                                  Team* team, double* scratch) {
  bool done = false;
#if PCOA_HAVE_AVX2_PATH
  if (simd::isa() == simd::Isa::avx2) {
    done = elmhes_avx2(a, n, interrupt, team, scratch);
  } else {
    done = elmhes_body<2>(a, n, interrupt, team, scratch);
  }
#else
  done = elmhes_body<2>(a, n, interrupt, team, scratch);
#endif
  return done ? SolverStatus::converged : SolverStatus::interrupted;
}

}  // namespace

SolverStatus elmhes(MatrixView a, int n, const std::atomic<bool>* interrupt) {
  return reduce_to_hessenberg(a, n, interrupt, nullptr, nullptr);
}

SolverStatus elmhes(MatrixView a, int n, Scratch scratch) {
  Team* const team = scratch.team != nullptr && scratch.team->size() > 1 ? scratch.team : nullptr;
  if (team != nullptr && elimination_scratch_bytes(n) > scratch.bytes) {
    return SolverStatus::scratch_too_small;
  }
  return reduce_to_hessenberg(a, n, scratch.interrupt, team,
                              team != nullptr ? reinterpret_cast<double*>(scratch.data) : nullptr);
}

std::size_t elimination_scratch_bytes(int n) {
  return sizeof(double) * 2 * GROUP_STEPS * static_cast<std::size_t>(std::max(n, 0));
}

SolverStatus hqr(MatrixView a, int n, VectorView wr, VectorView wi, Scratch scratch) {
  if (sizeof(Reflector) * static_cast<std::size_t>(n) > scratch.bytes) {
    return SolverStatus::scratch_too_small;
  }
  Reflector* const sweep = reinterpret_cast<Reflector*>(scratch.data);
  Team* const team = scratch.team != nullptr && scratch.team->size() > 1 ? scratch.team : nullptr;
#if PCOA_HAVE_AVX2_PATH
  if (simd::isa() == simd::Isa::avx2) return hqr_avx2(a, n, wr, wi, sweep, scratch, team);
#endif
  return hqr_body<2>(a, n, wr, wi, sweep, scratch, team);
}

}  // namespace pcoa
