// Householder tridiagonalisation and the implicit-shift QL algorithm.
//
// Each matrix element receives its arithmetic operations in the order of
// the algorithm, operand by operand, so that eigenvalues and eigenvector
// signs are reproducible to the bit: twice a value is the value added to
// itself, a square is the value times itself, every sum runs in its written
// order and the negligible-element test is an exact floating-point
// comparison.  Only the order in which different elements are visited is
// arranged for the cache and for vector instructions:
//  - the reduction walks the lower triangle column by column;
//  - the accumulation of Q keeps the growing block transposed, so that the
//    rows of Q that one reflection combines lie side by side, and applies a
//    group of reflections to a strip of rows while the strip is in cache;
//  - the QL iteration records the rotations of its sweeps, which do not
//    depend on z, and applies them to strips of rows of z, each row taking
//    every rotation in the order in which the sweeps made them.
#include "eigen/symmetric.hpp"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>

#include "core/team.hpp"
#include "eigen/iterations.hpp"
#include "eigen/simd.hpp"

PCOA_VECTOR_CODE

namespace pcoa {

namespace {

// The shortest walk over the lower triangle that the reduction divides
// among a team, and the smallest team: with two members the divided walk
// is slower than one thread's (measured in bench/README.md); the waves are
// timed against one thread's walk.
WalkDivision walk_division{512, 4, true};

}  // namespace

WalkDivision tridiagonal_division() { return walk_division; }
void set_tridiagonal_division_for_testing(WalkDivision d) { walk_division = d; }

namespace {

using simd::load;
using simd::mask;
using simd::select;
using simd::store;
using simd::vec;

// The W x W block of columns c[0..W-1] (W rows each) as its rows: lane b of
// row t is row t of column b.  Only moves, no arithmetic.
template <int W>
[[gnu::always_inline]] inline void transpose_block(const vec<W>* c, vec<W>* row) {
  if constexpr (W == 2) {
    row[0] = __builtin_shufflevector(c[0], c[1], 0, 2);
    row[1] = __builtin_shufflevector(c[0], c[1], 1, 3);
  } else {
    const vec<W> t0 = __builtin_shufflevector(c[0], c[1], 0, 4, 2, 6);
    const vec<W> t1 = __builtin_shufflevector(c[0], c[1], 1, 5, 3, 7);
    const vec<W> t2 = __builtin_shufflevector(c[2], c[3], 0, 4, 2, 6);
    const vec<W> t3 = __builtin_shufflevector(c[2], c[3], 1, 5, 3, 7);
    row[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    row[1] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    row[2] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    row[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
  }
}

// ---- tred2: the reduction to tridiagonal form ------------------------------------
//
// Row i (l = i - 1) with its reflection vector u = a(i,1..l) needs
//   g(j) = a(j,1)·u(1) + ... + a(j,j)·u(j) + a(j+1,j)·u(j+1) + ... + a(l,j)·u(l)
// from the lower triangle as the update of row i+1 left it.  Column k of the
// lower triangle holds the terms a(j,k)·u(k) of every g(j) with j >= k, which
// come in the order of k, and then, below its diagonal, the tail
// a(k+1,k)·u(k+1) + ... + a(l,k)·u(l) of g(k), which follows once g(k) has had
// its term from column k.  So one walk over the columns in order, a few at a
// time so that their tails proceed side by side, keeps every sum in its
// order; and the same walk can first give each element the update of row
// i+1, which it takes before anything reads it.  Row i itself takes that
// update first, since u is made from it.

constexpr int TAILS = 8;  // columns whose tails proceed side by side

// The update a(j,k) = a(j,k) - u(j)·q(k) - q(j)·u(k) of the row before.
[[gnu::always_inline]] inline double updated(double c, double uj, double qk, double qj, double uk) {
  return (c - uj * qk) - qj * uk;
}

// All ones in the lanes x >= from of a vector of W lanes.
template <int W>
[[gnu::always_inline]] inline mask<W> lanes_from(int from) {
  mask<W> m;
  for (int x = 0; x < W; ++x) m[x] = x >= from ? -1 : 0;
  return m;
}

// How the walk's blocks of columns follow one another.  Block k0 reads
// g(r) of a row r after the blocks before it have added their terms.  On
// one thread they are walked in order, and nothing waits.
struct InOrder {
  void wait(int /*rows*/) const {}
  void reach(int /*rows*/) const {}
  void done(int /*rows*/) const {}
};

// Divided among a team, each block waits until the block before it has
// walked the rows whose g it is about to read (wait: the rows above row
// `rows`, 0-based), and tells the block after it how far it has come, every
// WAVE_ROWS rows (reach) and at its end (done).
constexpr int WAVE_ROWS = 32;
struct Wavefront {
  const std::atomic<int>* before;  // rows walked by the block before; none for the first
  std::atomic<int>* own;
  int ready = 0;  // rows the block before was last seen to have walked
  int told = 0;   // rows this block last told

  void wait(int rows) {
    if (before == nullptr || rows <= ready) return;
    wait_for(*before, rows);
    ready = before->load(std::memory_order_acquire);
  }
  void reach(int rows) {
    if (rows - told >= WAVE_ROWS) done(rows);
  }
  void done(int rows) {
    own->store(rows, std::memory_order_release);
    told = rows;
  }
};

// One row r (0-based) under a block of kb columns k0.. of the walk: the
// update, the block's terms of g(r) and the tails of the block's columns.
template <bool Update, bool Products, bool First>
[[gnu::always_inline]] inline void walk_row(int r, int k0, int kb, double* const* col,
                                            const double* up, const double* qp, const double* u,
                                            double* g, double* tail) {
  double acc = Products ? g[r] : 0.0;
  for (int b = 0; b < kb; ++b) {
    const int k = k0 + b;
    double c = col[b][r];
    if constexpr (Update) {
      c = updated(c, up[r], qp[k - 1], qp[r], up[k - 1]);
      col[b][r] = c;
    }
    if constexpr (Products) {
      acc = (First && b == 0) ? c * u[k - 1] : acc + c * u[k - 1];
      tail[b] = tail[b] + c * u[r];
    }
  }
  if constexpr (Products) g[r] = acc;
}

// One block of columns k0 .. k0+kb-1 of the walk over the lower triangle of
// the block 1..l: with Update, every element takes the update (up, qp)
// first; with Products, the block's terms of g go to g[0..l-1] with the
// vector u, and the tails of its columns.  First marks the block of column
// 1, whose terms begin the sums.
template <int W, bool Update, bool Products, bool First, typename Sync>
[[gnu::always_inline]] inline void walk_block(MatrixView a, int l, int k0, int kb, const double* up,
                                              const double* qp, const double* u, double* g,
                                              double* mirror, Sync& sync) {
  constexpr int T = TAILS / W;
  const int below = k0 + kb;  // first row under the block
  double* col[TAILS];
  for (int b = 0; b < kb; ++b) col[b] = a.column(k0 + b);
  double tail[TAILS];

  if (kb < TAILS) {
    // A short last block, element by element.  The corner: the block's own
    // rows.
    sync.wait(l);
    for (int b = 0; b < kb; ++b) {
      const int k = k0 + b;
      double* ck = col[b];
      if constexpr (Update) {
        for (int j = k; j < below; ++j) {
          ck[j - 1] = updated(ck[j - 1], up[j - 1], qp[k - 1], qp[j - 1], up[k - 1]);
        }
      }
      if constexpr (Products) {
        const double uk = u[k - 1];
        for (int j = k; j < below; ++j) {
          g[j - 1] = (First && b == 0) ? ck[j - 1] * uk : g[j - 1] + ck[j - 1] * uk;
        }
        double d = g[k - 1];
        for (int r = k + 1; r < below; ++r) d = d + ck[r - 1] * u[r - 1];
        tail[b] = d;
      }
    }
    for (int r = below - 1; r < l; ++r) {
      walk_row<Update, Products, First>(r, k0, kb, col, up, qp, u, g, tail);
    }
    if constexpr (Products) {
      for (int b = 0; b < kb; ++b) g[k0 + b - 1] = tail[b];
    }
    for (int b = 0; b < kb; ++b) mirror[k0 + b - 1] = col[b][l - 1];
    sync.done(l);
    return;
  }

  // The block's factors, copied out so that they are read from fixed places
  // in the loops.
  double qk[TAILS], upk[TAILS], uk[TAILS];
  for (int b = 0; b < TAILS; ++b) {
    qk[b] = Update ? qp[k0 + b - 1] : 0.0;
    upk[b] = Update ? up[k0 + b - 1] : 0.0;
    uk[b] = Products ? u[k0 + b - 1] : 0.0;
  }
  // The tails of the block's columns, column k0+b in lane b % W of vector
  // b / W, taking the rows in order.
  vec<W> tails[T] = {};

  // The corner, W rows at a time: in the vectors of rows rv, the columns of
  // group rv meet the diagonal, and the lanes above it are left alone.
  sync.wait(below - 1);
#pragma GCC unroll 4
  for (int rv = 0; rv < T; ++rv) {
    const int r = k0 - 1 + rv * W;  // 0-based first row
    vec<W> acc{}, upv{}, qpv{};
    if constexpr (Products) acc = load<W>(g + r);
    if constexpr (Update) {
      upv = load<W>(up + r);
      qpv = load<W>(qp + r);
    }
    vec<W> c[TAILS];
#pragma GCC unroll 8
    for (int b = 0; b < (rv + 1) * W; ++b) {
      const bool whole = b < rv * W;  // the whole column is below the diagonal
      const mask<W> lower = lanes_from<W>(b - rv * W);
      c[b] = load<W>(col[b] + r);
      if constexpr (Update) {
        const vec<W> changed = (c[b] - upv * qk[b]) - qpv * upk[b];
        c[b] = whole ? changed : select<W>(lower, changed, c[b]);
        store<W>(col[b] + r, c[b]);
      }
      if constexpr (Products) {
        const vec<W> more = (First && b == 0) ? c[b] * uk[b] : acc + c[b] * uk[b];
        acc = whole ? more : select<W>(lower, more, acc);
      }
    }
    if constexpr (Products) {
#pragma GCC unroll 4
      for (int t = 0; t <= rv; ++t) {
        vec<W> rows[W];
        transpose_block<W>(c + t * W, rows);
        if (t < rv) {
#pragma GCC unroll 4
          for (int x = 0; x < W; ++x) tails[t] = tails[t] + rows[x] * u[r + x];
        } else {
          // Row k0-1+t·W+x ends the sums of the column with the same index:
          // the tail of that column starts there and takes the rows below.
          tails[t] = acc;
#pragma GCC unroll 4
          for (int x = 1; x < W; ++x) {
            tails[t] = select<W>(~lanes_from<W>(x), tails[t] + rows[x] * u[r + x], tails[t]);
          }
        }
      }
    }
  }

  // The rows under the block, W at a time.
  int r = below - 1;
  for (; r + W <= l; r += W) {
    sync.wait(r + W);
    sync.reach(r);
    vec<W> acc{};
    vec<W> upv{}, qpv{};
    if constexpr (Products) acc = load<W>(g + r);
    if constexpr (Update) {
      upv = load<W>(up + r);
      qpv = load<W>(qp + r);
    }
    vec<W> c[TAILS];
#pragma GCC unroll 8
    for (int b = 0; b < TAILS; ++b) {
      c[b] = load<W>(col[b] + r);
      if constexpr (Update) {
        c[b] = (c[b] - upv * qk[b]) - qpv * upk[b];
        store<W>(col[b] + r, c[b]);
      }
      if constexpr (Products) acc = (First && b == 0) ? c[b] * uk[b] : acc + c[b] * uk[b];
    }
    if constexpr (Products) {
      store<W>(g + r, acc);
      // The tails' products a(r+x,k)·u(r+x), formed down the columns and
      // then turned into rows.
      const vec<W> ur = load<W>(u + r);
#pragma GCC unroll 8
      for (int t = 0; t < T; ++t) {
        vec<W> products[W], rows[W];
#pragma GCC unroll 4
        for (int x = 0; x < W; ++x) products[x] = c[t * W + x] * ur;
        transpose_block<W>(products, rows);
#pragma GCC unroll 4
        for (int x = 0; x < W; ++x) tails[t] = tails[t] + rows[x];
      }
    }
  }
  // The last rows one at a time.
  if constexpr (Products) {
    for (int b = 0; b < TAILS; ++b) tail[b] = tails[b / W][b % W];
  }
  sync.wait(l);
  for (; r < l; ++r) walk_row<Update, Products, First>(r, k0, kb, col, up, qp, u, g, tail);
  if constexpr (Products) {
    for (int b = 0; b < TAILS; ++b) g[k0 + b - 1] = tail[b];
  }
  for (int b = 0; b < TAILS; ++b) mirror[k0 + b - 1] = col[b][l - 1];
  sync.done(l);
}

// The blocks of columns first, first + step, ... (first - 1 and step whole
// blocks) of the walk over the lower triangle of the block 1..l, in that
// order, block b following sync_of(b).
template <int W, bool Update, bool Products, typename SyncOf>
[[gnu::always_inline]] inline void walk_blocks(MatrixView a, int l, const double* up,
                                               const double* qp, const double* u, double* g,
                                               int first, int step, const SyncOf& sync_of) {
  double* mirror = a.column(l);
  for (int k0 = first; k0 <= l; k0 += step) {
    const int kb = std::min(TAILS, l - k0 + 1);
    auto sync = sync_of((k0 - 1) / TAILS);
    if (k0 == 1) {
      walk_block<W, Update, Products, true>(a, l, k0, kb, up, qp, u, g, mirror, sync);
    } else {
      walk_block<W, Update, Products, false>(a, l, k0, kb, up, qp, u, g, mirror, sync);
    }
  }
}

// The walk over the lower triangle of the block 1..l, column blocks in order.
// Row l as the walk leaves it is copied to column l above the diagonal, from
// where the next row's reduction reads it in order.
template <int W, bool Update, bool Products>
[[gnu::always_inline]] inline void lower_walk(MatrixView a, int l, const double* up,
                                              const double* qp, const double* u, double* g) {
  walk_blocks<W, Update, Products>(a, l, up, qp, u, g, 1, TAILS, [](int) { return InOrder{}; });
}

// ---- tred2: the walk divided among a team ----------------------------------------
//
// With a team, the blocks of columns of a long walk go to the members in
// turn, block b to member b mod size, each member walking its blocks as on
// one thread, a block following the one before it down the rows (a wave):
// every element is read once, each g(r) takes the blocks' terms in their
// order, and each tail is a block's own.  A member keeps its columns from
// row to row of the reduction, in its own caches.

// What the members of a divided walk share; the blocks' counters are in
// the scratch, one to a cache line.
struct WaveWalk {
  MatrixView a;
  int l;
  const double *up, *qp, *u;
  double* g;
  std::atomic<int>* rows;  // rows walked by block b at rows[b * LINE]
  int members;
  bool update, products;
};
constexpr int LINE = 64 / sizeof(std::atomic<int>);

template <int W, bool Update, bool Products>
[[gnu::always_inline]] inline void wave_blocks(const WaveWalk& w, int t) {
  walk_blocks<W, Update, Products>(
      w.a, w.l, w.up, w.qp, w.u, w.g, 1 + t * TAILS, w.members * TAILS, [&w](int b) {
        return Wavefront{b > 0 ? &w.rows[(b - 1) * LINE] : nullptr, &w.rows[b * LINE]};
      });
}

template <int W>
[[gnu::always_inline]] inline void wave_part(const WaveWalk& w, int t) {
  if (w.update && w.products) {
    wave_blocks<W, true, true>(w, t);
  } else if (w.update) {
    wave_blocks<W, true, false>(w, t);
  } else {
    wave_blocks<W, false, true>(w, t);
  }
}
void wave_part_portable(const WaveWalk& w, int t) { wave_part<2>(w, t); }
#if PCOA_HAVE_AVX2_PATH
PCOA_TARGET_AVX2 void wave_part_avx2(const WaveWalk& w, int t) { wave_part<4>(w, t); }
#endif

// Whether the walks of a reduction go on as waves.  Every block of a wave
// waits for the one before it, so a member that the system keeps waiting
// holds up all the blocks behind it, and on a machine busy with other work
// a wave can take many times as long as one thread's walk.  The first long
// walk is timed on one thread; the waves' time is added up against what
// walks of their sizes would have taken on one thread at that pace, and
// once the waves have taken longer in all, the reduction's remaining walks
// stay on one thread.  Which walk does the work changes no bit.
struct WaveGuard {
  bool waves;
  double alone = 0.0;  // seconds per element of the timed walk on one thread
  double spent = 0.0;  // seconds of the waves
  double saved = 0.0;  // seconds their walks would have taken on one thread
};

using WalkClock = std::chrono::steady_clock;

inline double seconds_since(WalkClock::time_point start) {
  return std::chrono::duration<double>(WalkClock::now() - start).count();
}

// The walk of one row of the reduction, divided among the team when its
// triangle is long enough to repay the call and the waves keep up.
template <int W, bool Update, bool Products>
[[gnu::always_inline]] inline void walk(MatrixView a, int l, const double* up, const double* qp,
                                        const double* u, double* g, const Scratch& scratch,
                                        Team* team, WaveGuard& guard) {
  if (team == nullptr || !guard.waves || l < walk_division.rows ||
      team->size() < walk_division.members) {
    lower_walk<W, Update, Products>(a, l, up, qp, u, g);
    return;
  }
  const auto start = WalkClock::now();
  const double elements = static_cast<double>(l) * l;
  if (walk_division.timed && guard.alone <= 0.0) {
    lower_walk<W, Update, Products>(a, l, up, qp, u, g);
    guard.alone = seconds_since(start) / elements;
    return;
  }
  auto* rows = reinterpret_cast<std::atomic<int>*>(scratch.data);
  const int blocks = (l + TAILS - 1) / TAILS;
  for (int b = 0; b < blocks; ++b) new (&rows[b * LINE]) std::atomic<int>(0);
  const WaveWalk w{a, l, up, qp, u, g, rows, team->size(), Update, Products};
  team->each([&](int t) { PCOA_BY_FORM(W, wave_part_portable, wave_part_avx2, w, t); });
  if (walk_division.timed) {
    guard.spent += seconds_since(start);
    guard.saved += guard.alone * elements;
    if (guard.spent > guard.saved) guard.waves = false;
  }
}

template <int W>
[[gnu::always_inline]] inline bool reduce(MatrixView a, int n, VectorView diag, VectorView offdiag,
                                          const Scratch& scratch) {
  Team* const team = scratch.team != nullptr && scratch.team->size() > 1 ? scratch.team : nullptr;
  WaveGuard guard{team != nullptr};
  // The update left by row i+1 for the rows below it: u in column i+1 above
  // the diagonal, q in offdiag(1..i).
  bool pending = false;
  // Whether row i, as the walk of row i+1 left it, is also in column i above
  // the diagonal.
  bool mirrored = false;
  for (int i = n; i >= 2; --i) {
    if (scratch.interrupted()) return false;
    const int l = i - 1;
    double* u = a.column(i);      // column i above the diagonal: u, then u/h
    const double* up = u + a.ld;  // u of row i+1
    double* q = &offdiag(1);      // q of row i+1, then of row i
    // Row i takes the update of row i+1, and its scale is summed.
    double scale = 0.0;
    for (int k = 1; k <= l; ++k) {
      double v = mirrored ? u[k - 1] : a(i, k);
      if (pending) v = updated(v, up[i - 1], q[k - 1], q[i - 1], up[k - 1]);
      scale = scale + std::fabs(v);
      u[k - 1] = v;
    }
    if (pending) a(i, i) = updated(a(i, i), up[i - 1], q[i - 1], q[i - 1], up[i - 1]);
    double h = 0.0;
    const bool reflect = l > 1 && scale != 0.0;
    if (!reflect) {
      if (pending) {
        for (int k = 1; k <= l; ++k) a(i, k) = u[k - 1];
      }
      // Nothing left of the diagonal, or a single element: no reflection
      // for this row.
      offdiag(i) = u[l - 1];
    } else {
      for (int k = 0; k < l; ++k) {
        u[k] = u[k] / scale;
        h = h + u[k] * u[k];
      }
      double f = u[l - 1];
      const double g = (f >= 0.0) ? -std::sqrt(h) : std::sqrt(h);
      offdiag(i) = scale * g;
      h = h - f * g;
      u[l - 1] = f - g;
      for (int k = 1; k <= l; ++k) a(i, k) = u[k - 1];
    }
    // The rest of the update of row i+1, with the sums g of row i, which go
    // to diag(1..l): those positions are set only by the later rows.
    double* gs = &diag(1);
    if (pending && reflect) {
      walk<W, true, true>(a, l, up, q, u, gs, scratch, team, guard);
    } else if (pending) {
      walk<W, true, false>(a, l, up, q, nullptr, nullptr, scratch, team, guard);
    } else if (reflect) {
      walk<W, false, true>(a, l, nullptr, nullptr, u, gs, scratch, team, guard);
    }
    if (pending) {
      // Column i+1 above the diagonal keeps the reflection vector over h.
      double* w = a.column(i + 1);
      const double hp = diag(i + 1);
      for (int k = 0; k < i; ++k) w[k] = w[k] / hp;
    }
    if (reflect) {
      double f = 0.0;
      for (int j = 0; j < l; ++j) {
        q[j] = gs[j] / h;
        f = f + q[j] * u[j];
      }
      const double hh = f / (h + h);
      for (int j = 0; j < l; ++j) q[j] = q[j] - hh * u[j];
    }
    mirrored = pending || reflect;
    pending = reflect;
    // Non-zero exactly when a reflection was made: read as that mark below.
    diag(i) = h;
  }
  return true;
}

// ---- tred2: the accumulation of Q ------------------------------------------------
//
// Step i combines the rows of the leading block Q(1..i-1, 1..i-1): each
// column j takes g(j) = u(1)·Q(1,j) + ... + u(l)·Q(l,j) and then
// Q(k,j) = Q(k,j) - g(j)·w(k), where u is row i and w is column i above the
// diagonal.  The columns of Q are independent of one another, so with Q
// kept transposed (P = Q', P(j,k) = Q(k,j)) a strip of rows of P takes the
// steps of a group one after another, the products of g(j) lining up in the
// lanes of vectors.  The group's u and w are copied out first, since the
// finishing of each step clears row i and column i, where they are kept.

constexpr int GROUP = 16;  // steps applied to a strip while it is in cache
// Rows of a strip: four vectors, whose sums proceed side by side.
template <int W>
constexpr int STRIP = 4 * W;
// The scratch of the accumulation: u and w of each step of a group, u of
// the first step of the next group, and the sums of that step carried over:
// n doubles each.
constexpr std::size_t accumulation_bytes(int n) {
  return (2 * GROUP + 2) * static_cast<std::size_t>(n) * sizeof(double);
}
static_assert(accumulation_bytes(1) <= SCRATCH_BYTES_PER_OBJECT);

// The update P(j,k) = P(j,k) - g(j)·w(k), k = 1..l, of V·W rows from
// column c1 on (rows outside keep left as they are), and with Next the sums
// g2(j) = u2(1)·P(j,1) + ... + u2(l)·P(j,l) of the updated values.
template <int W, bool Full, bool Next>
[[gnu::always_inline]] inline void update_pass(double* c1, std::ptrdiff_t ld, int l,
                                               const vec<W>* g, const mask<W>* keep,
                                               const double* w, const double* u2, vec<W>* g2) {
  constexpr int V = STRIP<W> / W;
  double* c = c1;
  {
    // Column 1 begins the sums.
    const double wk = w[0];
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) {
      const vec<W> old = load<W>(c + v * W);
      vec<W> changed = old - g[v] * wk;
      if constexpr (!Full) changed = select<W>(keep[v], changed, old);
      store<W>(c + v * W, changed);
      if constexpr (Next) g2[v] = u2[0] * changed;
    }
    c += ld;
  }
#pragma GCC unroll 2
  for (int k = 2; k <= l; ++k, c += ld) {
    const double wk = w[k - 1];
    const double uk = Next ? u2[k - 1] : 0.0;
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) {
      const vec<W> old = load<W>(c + v * W);
      vec<W> changed = old - g[v] * wk;
      if constexpr (!Full) changed = select<W>(keep[v], changed, old);
      store<W>(c + v * W, changed);
      if constexpr (Next) g2[v] = g2[v] + uk * changed;
    }
  }
}

// Applies the steps i0..i1 (u, w and marks given) to the STRIP<W> rows from j0 of
// P, each step to the rows above i, with each step's finishing for those
// rows.  The update of a step and the sums g of the next step go in one pass
// over the columns, the sums taking each column as soon as it is updated.
template <int W>
[[gnu::always_inline]] inline void accumulate_strip(MatrixView a, int j0, int i0, int i1,
                                                    const double* const* us,
                                                    const double* const* ws, const bool* marks,
                                                    double* carried, bool carried_in) {
  constexpr int V = STRIP<W> / W;
  constexpr int S = V * W;
  const std::ptrdiff_t ld = a.ld;
  double* row0 = a.column(1) + (j0 - 1);  // row j0 of column 1
  vec<W> g[V] = {};
  bool have_g = carried_in;  // g holds the sums of step i
  if (carried_in) {
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) g[v] = load<W>(carried + (j0 - 1) + v * W);
  }
  for (int i = i0; i <= i1; ++i) {
    const int l = i - 1;
    // Finishing of step i, which touches neither the columns 1..i-1 of the
    // rows above i nor what step i reads: column i of P is 0 above the
    // diagonal, row i of P is 0 left of it, and P(i,i) = 1.
    double* ci = a.column(i);
    for (int j = j0; j < j0 + S && j < i; ++j) ci[j - 1] = 0.0;
    if (i >= j0 && i < j0 + S) {
      for (int k = 1; k < i; ++k) a(i, k) = 0.0;
      a(i, i) = 1.0;
    }
    const int rows = std::min(S, l - j0 + 1);  // rows of the strip in step i
    if (!marks[i - i0] || rows <= 0) {
      have_g = false;
      continue;
    }
    // A step with a reflection has i >= 3, so l >= 2 below.
    const double* u = us[i - i0];
    const double* w = ws[i - i0];
    if (!have_g) {
      const double* c = row0;
#pragma GCC unroll 8
      for (int v = 0; v < V; ++v) g[v] = u[0] * load<W>(c + v * W);
      for (int k = 2; k <= l; ++k) {
        c += ld;
        const double uk = u[k - 1];
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v) g[v] = g[v] + uk * load<W>(c + v * W);
      }
    }
    mask<W> keep[V];
    for (int v = 0; v < V; ++v) {
      for (int t = 0; t < W; ++t) keep[v][t] = (v * W + t < rows) ? -1 : 0;
    }
    const bool full = rows == S;
    const bool next = marks[i + 1 - i0];
    if (next) {
      // Step i's update, and the sums of step i+1 over the updated columns,
      // then over column i, finished above.
      const double* u2 = us[i + 1 - i0];
      vec<W> g2[V] = {};
      if (full) {
        update_pass<W, true, true>(row0, ld, l, g, keep, w, u2, g2);
      } else {
        update_pass<W, false, true>(row0, ld, l, g, keep, w, u2, g2);
      }
      const double uk = u2[i - 1];
      const double* c = ci + (j0 - 1);
#pragma GCC unroll 8
      for (int v = 0; v < V; ++v) g[v] = g2[v] + uk * load<W>(c + v * W);
      have_g = true;
    } else {
      if (full) {
        update_pass<W, true, false>(row0, ld, l, g, keep, w, nullptr, nullptr);
      } else {
        update_pass<W, false, false>(row0, ld, l, g, keep, w, nullptr, nullptr);
      }
      have_g = false;
    }
  }
  // The sums of the first step of the next group, when this strip has them.
  if (have_g) {
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) store<W>(carried + (j0 - 1) + v * W, g[v]);
  }
}

// A group of steps i0..i1 and what its strips share.
struct Group {
  MatrixView a;
  int i0, i1;
  const double* const* us;
  const double* const* ws;
  const bool* marks;
  double* carried;
  bool carry_on;  // whether the last step before passed sums on
  int last;       // the last step before
};

// The group on the strips s0..s1-1 (strip s holds the rows from s·STRIP + 1).
template <int W>
[[gnu::always_inline]] inline void accumulate_strips(const Group& g, int s0, int s1) {
  for (int s = s0; s < s1; ++s) {
    const int j0 = 1 + s * STRIP<W>;
    // A strip passed sums on when it took part in the last step before.
    const bool carried_in = g.carry_on && j0 <= g.last - 1;
    accumulate_strip<W>(g.a, j0, g.i0, g.i1, g.us, g.ws, g.marks, g.carried, carried_in);
  }
}

// The strips are independent of one another: with a team, each part of a
// call takes whole strips, as a function of its own, outside the
// function of the kernel's instruction set.
void accumulate_share_portable(const Group& g, Share s) { accumulate_strips<2>(g, s.lo, s.hi); }
#if PCOA_HAVE_AVX2_PATH
PCOA_TARGET_AVX2 void accumulate_share_avx2(const Group& g, Share s) {
  accumulate_strips<4>(g, s.lo, s.hi);
}
#endif

// Swaps a(i,j) and a(j,i) over the leading n x n block, tile by tile.
void transpose(MatrixView a, int n) {
  constexpr int T = 16;
  for (int j0 = 1; j0 <= n; j0 += T) {
    for (int i0 = 1; i0 <= j0; i0 += T) {
      for (int j = j0; j < j0 + T && j <= n; ++j) {
        for (int i = i0; i < i0 + T && i <= n && i < j; ++i) std::swap(a(i, j), a(j, i));
      }
    }
  }
}

template <int W>
[[gnu::always_inline]] inline bool accumulate(MatrixView a, int n, VectorView diag, double* scratch,
                                              const Scratch& control) {
  constexpr int S = STRIP<W>;
  constexpr int group = GROUP;
  double* carried = scratch + (2 * group + 1) * n;
  const double* us[GROUP + 1];
  const double* ws[GROUP];
  bool marks[GROUP + 1];
  double diagonal[GROUP];
  int last = 0;           // the last step of the group before
  bool carry_on = false;  // whether it passed sums on to this group
  for (int i0 = 1; i0 <= n; i0 += group) {
    if (control.interrupted()) return false;
    const int i1 = std::min(i0 + group - 1, n);
    for (int i = i0; i <= i1; ++i) {
      double* u = scratch + 2 * (i - i0) * n;
      double* w = u + n;
      for (int k = 1; k < i; ++k) u[k - 1] = a(i, k);
      const double* ci = a.column(i);
      for (int k = 1; k < i; ++k) w[k - 1] = ci[k - 1];
      us[i - i0] = u;
      ws[i - i0] = w;
      marks[i - i0] = diag(i) != 0.0;
      diagonal[i - i0] = a(i, i);
    }
    // Step i1+1 is untouched by this group: its u is still in row i1+1.
    marks[i1 + 1 - i0] = i1 < n && diag(i1 + 1) != 0.0;
    if (marks[i1 + 1 - i0]) {
      double* u = scratch + 2 * group * n;
      for (int k = 1; k <= i1; ++k) u[k - 1] = a(i1 + 1, k);
      us[i1 + 1 - i0] = u;
    }
    const Group g{a, i0, i1, us, ws, marks, carried, carry_on, last};
    const int strips = (i1 + S - 1) / S;
    if (control.team == nullptr || control.team->size() == 1) {
      accumulate_strips<W>(g, 0, strips);
    } else {
      // The last strip may run past the end of a column into the first rows
      // of the next, which it stores back as it found them: part 0, which
      // holds the first strip, takes it last.
      const int parts = control.team->size();
      control.team->each([&](int t) {
        PCOA_BY_FORM(W, accumulate_share_portable, accumulate_share_avx2, g,
                     share(0, strips - 1, t, parts, 1));
        if (t == 0) {
          PCOA_BY_FORM(W, accumulate_share_portable, accumulate_share_avx2, g,
                       Share{strips - 1, strips});
        }
      });
    }
    carry_on = marks[i1 - i0] && marks[i1 + 1 - i0];
    last = i1;
    for (int i = i0; i <= i1; ++i) diag(i) = diagonal[i - i0];
  }
  transpose(a, n);
  return true;
}

template <int W>
[[gnu::always_inline]] inline bool tred2_body(MatrixView a, int n, VectorView diag,
                                              VectorView offdiag, const Scratch& scratch) {
  // The reduction: one Householder reflection per row, from the last row
  // upwards.
  if (!reduce<W>(a, n, diag, offdiag, scratch)) return false;

  // Row 1 has no reflection and nothing before it.
  diag(1) = 0.0;
  offdiag(1) = 0.0;

  // The accumulation of Q in place.
  return accumulate<W>(a, n, diag, reinterpret_cast<double*>(scratch.data), scratch);
}

// ---- tqli -----------------------------------------------------------------------------
//
// The rotations of a sweep do not depend on z, and the rows of z take them
// independently of one another.  The last rows of z are rotated at once, as
// the sweeps make the rotations: that work runs alongside the chain of
// divisions and square roots that makes the next rotation.  For the other
// rows the rotations are kept, (c, s) for i = m-1 down to l, in a record, and
// applied when the record is full and at the end.  Such a row takes a
// sweep's rotations with the column i+1 value carried from one rotation to
// the next, exactly as the rotation of columns i and i+1 leaves it; a sweep
// cut into pieces at a full record is taken piece after piece the same way.

constexpr int ROWS_AT_ONCE = 72;  // rows of z rotated as the rotations come, and up to 7 more

// The record holds as many rotations as the scratch leaves room for, at
// least RECORD (in the fixed part) and at most RECORD_MOST: each time it is
// applied, z is read once, so a larger record, where the scratch has grown
// with the order, reads z fewer times.  With a team there are two records,
// each of half the room: the members apply one while the caller fills the
// other.  Where a record is cut changes no bit.
constexpr int RECORD = 16384;
constexpr int RECORD_MOST = 65536;
struct Sweep {
  int l, m, first;
};
struct Record {
  double* cs;     // (c, s) of each rotation
  Sweep* sweeps;  // one for each sweep or piece of a sweep
  int capacity;   // rotations, and sweeps
  int kept;       // rotations
  int count;      // sweeps
};
constexpr std::size_t RECORD_BYTES_EACH = 2 * sizeof(double) + sizeof(Sweep);
constexpr std::size_t CARRIED_BYTES = (ROWS_AT_ONCE + 8) * sizeof(double) + 64;
static_assert(RECORD * RECORD_BYTES_EACH + 2 * 64 + CARRIED_BYTES <= SCRATCH_FIXED_BYTES);

// count (1 or 2) records, then the carried values of the rows rotated at
// once, each on cache lines of the scratch.
inline void records_in(std::byte* scratch, std::size_t bytes, int count, Record* records,
                       double*& carried) {
  const std::size_t room = (bytes - 2 * 64 - CARRIED_BYTES) / RECORD_BYTES_EACH;
  const int capacity =
      static_cast<int>(std::min<std::size_t>(room / static_cast<std::size_t>(count), RECORD_MOST));
  std::byte* at = scratch;
  for (int k = 0; k < count; ++k) {
    Record& rec = records[k];
    rec = Record{};
    rec.cs = reinterpret_cast<double*>(at);
    rec.sweeps = reinterpret_cast<Sweep*>(at + 2 * sizeof(double) * capacity);
    rec.capacity = capacity;
    at += (RECORD_BYTES_EACH * capacity + 63) / 64 * 64;
  }
  carried = reinterpret_cast<double*>(at);
}

// One rotation (c, s) at column i on V·W rows starting at ci (column i) with
// carry the running value of column i+1; column i+1 gets its final value.
template <int W, int V>
[[gnu::always_inline]] inline void rotate(double* ci, double* ci1, const double* cs,
                                          vec<W>* carry) {
  const double c = cs[0];
  const double s = cs[1];
#pragma GCC unroll 8
  for (int v = 0; v < V; ++v) {
    const vec<W> zi = load<W>(ci + v * W);
    store<W>(ci1 + v * W, s * zi + c * carry[v]);
    carry[v] = c * zi - s * carry[v];
  }
}

// Every sweep of a record on the V·W rows from r (0-based) of z, in windows
// of WINDOW columns.  Sweep q takes, in window w, its rotations i with
// i - q in the window's range [a, b]; the windows go from the highest
// columns down, and within one the sweeps in their order, each from the
// running value of column hi+1 (column m where the sweep starts, else what
// it left there in the window before) down to lo, where it leaves its
// running value.  Rotation i of sweep q works on columns i and i+1; a
// rotation j of another sweep q' that works on either has i-1 <= j <= i+1.
// If q' < q, then j - q' >= i - q: it comes in this window, in its sweep's
// turn before, or in an earlier window.  If q' > q, then j - q' <= i - q:
// it comes in this window after, or in a later one.  So
// each row takes the rotations in the order of the record, while the
// columns a window reaches (its own and one more for each sweep) stay in
// the first-level cache: the strip need not stay in the second.
constexpr int WINDOW = 64;
template <int W, int V>
[[gnu::always_inline]] inline void apply_windows(MatrixView z, int r, const Record& rec) {
  const int count = rec.count;
  if (count == 0) return;
  int top = rec.sweeps[0].m - 1;
  int bottom = rec.sweeps[0].l;
  for (int q = 1; q < count; ++q) {
    top = std::max(top, rec.sweeps[q].m - 1 - q);
    bottom = std::min(bottom, rec.sweeps[q].l - q);
  }
  const std::ptrdiff_t ld = z.ld;
  double* base = z.data + r - ld;  // base + ld·i is row r of column i
  for (int b = top; b >= bottom; b -= WINDOW) {
    const int a = b - WINDOW + 1;
    for (int q = 0; q < count; ++q) {
      const Sweep& e = rec.sweeps[q];
      const int hi = std::min(e.m - 1, b + q);
      const int lo = std::max(e.l, a + q);
      if (lo > hi) continue;
      const double* cs = rec.cs + 2 * (e.first + (e.m - 1 - hi));
      double* ci = base + ld * hi;
      vec<W> carry[V];
#pragma GCC unroll 16
      for (int v = 0; v < V; ++v) carry[v] = load<W>(ci + ld + v * W);
      for (int i = hi; i >= lo; --i) {
        rotate<W, V>(ci, ci + ld, cs, carry);
        ci -= ld;
        cs += 2;
      }
#pragma GCC unroll 16
      for (int v = 0; v < V; ++v) store<W>(ci + ld + v * W, carry[v]);
    }
  }
}

// All sweeps of a record on the rows r0..n-1 (0-based, r0 a whole number of
// strips) of z: strips of 8·W rows in windows, then of eight rows.
template <int W>
[[gnu::always_inline]] inline void apply_sweeps(MatrixView z, int r0, int n, const Record& rec) {
  const int count = rec.count;
  int r = r0;
  for (; r + 8 * W <= n; r += 8 * W) apply_windows<W, 8>(z, r, rec);
  for (; r + 8 <= n; r += 8) apply_windows<W, 8 / W>(z, r, rec);
  for (; r < n; ++r) {
    for (int q = 0; q < count; ++q) {
      const Sweep& e = rec.sweeps[q];
      double carry = z(r + 1, e.m);
      const double* cs = rec.cs + 2 * e.first;
      for (int i = e.m - 1; i >= e.l; --i) {
        const double c = *cs++;
        const double s = *cs++;
        const double zi = z(r + 1, i);
        z(r + 1, i + 1) = s * zi + c * carry;
        carry = c * zi - s * carry;
      }
      z(r + 1, e.l) = carry;
    }
  }
}

// The rows of z are independent of one another: with a team, a call
// applies the record in pieces of whole strips of the widest form.  A
// piece runs as a function of its own, outside the function of the
// kernel's instruction set.
constexpr int STRIP_ROWS = 32;
constexpr int APPLY_PIECES = 4;
void apply_share_portable(MatrixView z, const Record& rec, Share s) {
  apply_sweeps<2>(z, s.lo, s.hi, rec);
}
#if PCOA_HAVE_AVX2_PATH
PCOA_TARGET_AVX2 void apply_share_avx2(MatrixView z, const Record& rec, Share s) {
  apply_sweeps<4>(z, s.lo, s.hi, rec);
}
#endif

// The rows rotated at once keep the running value of column i+1 of the
// sweep under way in carried (ROWS_AT_ONCE + 8 doubles in the scratch, after
// the record), as the rows of a strip keep it in registers.

// All lanes x.
template <int W>
[[gnu::always_inline]] inline vec<W> splat(double x) {
  if constexpr (W == 4) {
    return vec<W>{x, x, x, x};
  } else {
    return vec<W>{x, x};
  }
}

// v times the W doubles at p.  In the four-wide form built by GCC the
// multiplication reads its operand from memory itself: the rows rotated at
// once overlap the making of the next rotation only as far as their
// instructions fit into the processor's window beside it, and a load folded
// into the product takes no place of its own there.  (Clang checks the
// operand's size against the template's own instruction set, so it takes the
// plain form.)
template <int W>
[[gnu::always_inline]] inline vec<W> times_at(const vec<W>& v, const double* p) {
#if PCOA_HAVE_AVX2_PATH && !defined(__clang__)
  if constexpr (W == 4) {
    typedef double unaligned __attribute__((vector_size(32), aligned(8)));
    vec<W> r;
    asm("vmulpd %2, %1, %0" : "=x"(r) : "x"(v), "m"(*reinterpret_cast<const unaligned*>(p)));
    return r;
  }
#endif
  return v * load<W>(p);
}

// One vector of the rotation (c, s) at row k.
template <int W>
[[gnu::always_inline]] inline void rotate_vector(const double* zi, double* zi1, double* f, int k,
                                                 const vec<W>& c, const vec<W>& s) {
  const vec<W> next = times_at<W>(s, zi + k) + times_at<W>(c, f + k);
  const vec<W> running = times_at<W>(c, zi + k) - times_at<W>(s, f + k);
  store<W>(zi1 + k, next);
  store<W>(f + k, running);
}

// The rotation (c, s) of columns i and i+1 on `rows` rows, zi and zi1 their
// first elements, with column i+1 running in carried: column i+1 gets its
// final value.  The first ROWS_AT_ONCE rows, when there are so many, go in
// straight-line code with fixed offsets.
template <int W>
[[gnu::always_inline]] inline void rotate_rows(const double* zi, double* zi1, double* f, int rows,
                                               double c, double s) {
  const vec<W> cv = splat<W>(c);
  const vec<W> sv = splat<W>(s);
  int k = 0;
  if (rows >= ROWS_AT_ONCE) {
#pragma GCC unroll 32
    for (int v = 0; v < ROWS_AT_ONCE / W; ++v) rotate_vector<W>(zi, zi1, f, v * W, cv, sv);
    k = ROWS_AT_ONCE;
  }
  for (; k + W <= rows; k += W) rotate_vector<W>(zi, zi1, f, k, cv, sv);
  for (; k < rows; ++k) {
    const double fk = f[k];
    zi1[k] = s * zi[k] + c * fk;
    f[k] = c * zi[k] - s * fk;
  }
}

// The records of a tqli call and their application to the rows above split.
// With one record, a full record is applied at once; with two (and a team),
// the members apply a full one while the caller goes on with the other, and
// the caller waits for them only when that one is full in turn.  Each row
// takes the records in the order they were filled.  The calls are inlined
// into the kernel, so that the one-thread application is built with the
// kernel's instruction set.
template <int W>
class Records {
 public:
  Records(MatrixView z, int rows, const Scratch& control, double*& carried)
      : z_(z), rows_(rows), team_(control.team) {
    if (team_ != nullptr && team_->size() == 1) team_ = nullptr;
    records_in(control.data, control.bytes, team_ != nullptr ? 2 : 1, records_, carried);
  }
  Records(const Records&) = delete;
  Records& operator=(const Records&) = delete;
  // A call that ends otherwise (no convergence, an interrupt) still waits.
  ~Records() { wait(); }

  [[gnu::always_inline]] Record& filling() { return records_[current_]; }

  // Applies what the filling record holds, or starts the members on it, and
  // gives an empty record to fill.
  [[gnu::always_inline]] void flush() {
    if (team_ == nullptr) {
      apply_sweeps<W>(z_, 0, rows_, records_[0]);
    } else {
      wait();
      applied_ = &records_[current_];
      begin_pieces();
      team_->start(background_);
      applying_ = true;
      current_ = 1 - current_;
    }
    records_[current_].kept = 0;
    records_[current_].count = 0;
  }

  // Applies everything recorded, the filling record last.
  [[gnu::always_inline]] void finish() {
    wait();
    if (team_ == nullptr) {
      apply_sweeps<W>(z_, 0, rows_, records_[current_]);
      return;
    }
    applied_ = &records_[current_];
    begin_pieces();
    team_->each(background_);
  }

 private:
  [[gnu::always_inline]] void begin_pieces() {
    pieces_ = APPLY_PIECES * team_->size();
    taken_.store(0, std::memory_order_relaxed);
  }
  [[gnu::always_inline]] void wait() {
    if (!applying_) return;
    team_->finish();
    applying_ = false;
  }

  MatrixView z_;
  int rows_;
  Team* team_;
  Record records_[2]{};
  int current_ = 0;
  const Record* applied_ = nullptr;  // the record the members apply
  bool applying_ = false;
  // The application of applied_ in APPLY_PIECES pieces of whole strips per
  // member, each part taking pieces one at a time until none is left: the
  // caller joins only when it comes to wait, so parts tied to the members
  // would leave one member two parts' work while the others wait.
  std::atomic<int> taken_{0};
  int pieces_ = 0;
  struct Background {
    Records* r;
    void operator()(int /*part*/) const {
      take_each(r->taken_, r->pieces_, [this](int p) {
        PCOA_BY_FORM(W, apply_share_portable, apply_share_avx2, r->z_, *r->applied_,
                     share(0, r->rows_, p, r->pieces_, STRIP_ROWS));
      });
    }
  };
  Background background_{this};
};

// Where the iteration cannot go on by its own rules, it goes on by a
// rescue's.  A matrix with a large null space (replicated objects) reduces
// to a tridiagonal whose upper rows grade down to subnormal numbers; there
// the shift and the rotations lose their precision, a rotation meets a
// bulge and a shift both 0 (0/0, after which every value is NaN and no
// eigenvalue can split off), or an off-diagonal element between zero
// diagonal elements never passes the test |e| + dd = dd.  The rescue starts
// only when one of these is certain: when the bulge vanishes (0/0 would
// follow) or when an eigenvalue has had its 50 iterations.  A run that the
// plain rules finish within those limits is left as it was, bit for bit.
// From then on an off-diagonal element also counts as negligible when it
// is below the rounding error of the whole matrix, DBL_EPSILON times the
// largest row sum of |T| (the iteration makes only orthogonal
// similarities, which keep the eigenvalues and so that scale):
// setting it to 0 moves no eigenvalue by more than the reduction's own
// rounding has.  A vanished bulge ends its sweep where it vanished, the
// last row rotated uncoupled from the rows below it.
struct Rescue {
  static constexpr int ITERATIONS = 50;
  double below = 0.0;  // 0 (never) when T holds an infinity or a NaN
  bool on = false;
  Rescue(VectorView diag, VectorView offdiag, int n) {
    double norm = 0.0;
    bool finite = true;
    for (int i = 1; i <= n; ++i) {
      double row = std::fabs(diag(i)) + std::fabs(offdiag(i));
      if (i > 1) row = row + std::fabs(offdiag(i - 1));
      finite = finite && std::isfinite(row);
      norm = std::max(norm, row);
    }
    if (finite) below = DBL_EPSILON * norm;
  }
  bool negligible(double e) const { return on && std::fabs(e) < below; }
};

template <int W>
[[gnu::always_inline]] inline SolverStatus tqli_body(VectorView diag, VectorView offdiag, int n,
                                                     MatrixView z, const Scratch& control) {
  if (n <= 1) return SolverStatus::converged;

  // From here on offdiag(i) couples rows i and i + 1.
  for (int i = 2; i <= n; ++i) offdiag(i - 1) = offdiag(i);
  offdiag(n) = 0.0;

  // Rows split.. of z are rotated at once; the rows above split, a whole
  // number of strips, through the record.
  const int split = std::max(0, (n - ROWS_AT_ONCE) / 8 * 8);
  const int at_once = n - split;
  const std::ptrdiff_t ld = z.ld;
  double* carried = nullptr;
  Records<W> records(z, split, control, carried);
  // 50 iterations for each eigenvalue, and past them as many as leave the
  // whole decomposition within 30 for every row.
  IterationBudget budget{50, 30 * n};
  Rescue rescue(diag, offdiag, n);
  for (int l = 1; l <= n; ++l) {
    int iter = 0;
    int m;
    for (;;) {
      // First negligible off-diagonal element at or below row l.
      for (m = l; m <= n - 1; ++m) {
        const double dd = std::fabs(diag(m)) + std::fabs(diag(m + 1));
        if (std::fabs(offdiag(m)) + dd == dd || rescue.negligible(offdiag(m))) break;
      }
      if (m == l) break;
      if (iter == Rescue::ITERATIONS && !rescue.on) {
        rescue.on = true;
        continue;
      }

      if (!budget.allows(iter) || control.interrupted()) {
        records.finish();
        return control.interrupted() ? SolverStatus::interrupted : SolverStatus::no_convergence;
      }
      ++iter;
      budget.spend();

      // The sweep goes to the record as one piece, or as several when the
      // record fills up on the way: a piece from column m' down to l' is
      // the rotations m'-1 .. l', and the next piece starts at column l'.
      if (records.filling().count == records.filling().capacity) records.flush();
      Record* rec = &records.filling();
      rec->sweeps[rec->count++] = Sweep{l, m, rec->kept};
      double* out = rec->cs + 2 * rec->kept;  // where the next (c, s) goes
      const double* full = rec->cs + 2 * rec->capacity;

      // Shift from the leading 2 x 2 block.
      double g = (diag(l + 1) - diag(l)) / (offdiag(l) + offdiag(l));
      double r = std::sqrt(g * g + 1.0);
      const double t = (g >= 0.0) ? std::fabs(r) : -std::fabs(r);
      g = diag(m) - diag(l) + offdiag(l) / (g + t);

      double s = 1.0;
      double c = 1.0;
      double p = 0.0;
      double c_prev = 0.0, s_prev = 0.0;
      // Column m of the rows rotated at once starts running.
      double* column = z.column(m) + split;  // column i+1 of those rows
      std::copy(column, column + at_once, carried);
      // Plane rotations from row m - 1 up to row l, chasing the bulge.
      int vanished = 0;  // the row at which the bulge vanished, if it did
      for (int i = m - 1; i >= l; --i) {
        double f = s * offdiag(i);
        const double b = c * offdiag(i);
        if (f == 0.0 && g == 0.0 && i < m - 1) {
          vanished = i + 1;
          rec->sweeps[rec->count - 1].l = vanished;
          break;
        }
        if (std::fabs(f) >= std::fabs(g)) {
          c = g / f;
          r = std::sqrt(c * c + 1.0);
          offdiag(i + 1) = f * r;
          s = 1.0 / r;
          c = c * s;
        } else {
          s = f / g;
          r = std::sqrt(s * s + 1.0);
          offdiag(i + 1) = g * r;
          c = 1.0 / r;
          s = s * c;
        }
        g = diag(i + 1) - p;
        r = (diag(i) - g) * s + (c + c) * b;
        p = s * r;
        diag(i + 1) = g + p;
        g = c * r - b;
        // Columns i+1 and i+2 of the rows rotated at once, with the rotation
        // before this one.
        if (i < m - 1) rotate_rows<W>(column, column + ld, carried, at_once, c_prev, s_prev);
        column -= ld;
        c_prev = c;
        s_prev = s;
        // The other rows through the record.
        if (out == full) {
          rec->kept = rec->capacity;
          rec->sweeps[rec->count - 1].l = i + 1;
          records.flush();
          rec = &records.filling();
          rec->sweeps[rec->count++] = Sweep{l, i + 1, 0};
          out = rec->cs;
          full = rec->cs + 2 * rec->capacity;
        }
        out[0] = c;
        out[1] = s;
        out += 2;
      }
      rec->kept = static_cast<int>(out - rec->cs) / 2;
      rotate_rows<W>(column, column + ld, carried, at_once, c_prev, s_prev);
      std::copy(carried, carried + at_once, column);
      if (vanished != 0) {
        // Rotations m-1 .. vanished are made: row vanished takes the
        // sweep's last correction and is uncoupled from the rows below it.
        diag(vanished) = diag(vanished) - p;
        offdiag(vanished) = 0.0;
        offdiag(m) = 0.0;
        rescue.on = true;
        continue;
      }
      diag(l) = diag(l) - p;
      offdiag(l) = g;
      offdiag(m) = 0.0;
    }
  }
  records.finish();
  return SolverStatus::converged;
}

#if PCOA_HAVE_AVX2_PATH
PCOA_TARGET_AVX2 bool tred2_avx2(MatrixView a, int n, VectorView diag, VectorView offdiag,
                                 const Scratch& scratch) {
  return tred2_body<4>(a, n, diag, offdiag, scratch);
}
PCOA_TARGET_AVX2 SolverStatus tqli_avx2(VectorView diag, VectorView offdiag, int n, MatrixView z,
                                        const Scratch& scratch) {
  return tqli_body<4>(diag, offdiag, n, z, scratch);
}
#endif

}  // namespace

SolverStatus tred2(MatrixView a, int n, VectorView diag, VectorView offdiag, Scratch scratch) {
  if (accumulation_bytes(n) > scratch.bytes) return SolverStatus::scratch_too_small;
  bool done = false;
#if PCOA_HAVE_AVX2_PATH
  if (simd::isa() == simd::Isa::avx2) {
    done = tred2_avx2(a, n, diag, offdiag, scratch);
  } else {
    done = tred2_body<2>(a, n, diag, offdiag, scratch);
  }
#else
  done = tred2_body<2>(a, n, diag, offdiag, scratch);
#endif
  return done ? SolverStatus::converged : SolverStatus::interrupted;
}

SolverStatus tqli(VectorView diag, VectorView offdiag, int n, MatrixView z, Scratch scratch) {
  if (scratch.bytes < SCRATCH_FIXED_BYTES) return SolverStatus::scratch_too_small;
#if PCOA_HAVE_AVX2_PATH
  if (simd::isa() == simd::Isa::avx2) return tqli_avx2(diag, offdiag, n, z, scratch);
#endif
  return tqli_body<2>(diag, offdiag, n, z, scratch);
}

}  // namespace pcoa
