// The storage of one analysis: every array the analysis and the kernels
// touch, laid out once for a chosen order, so that nothing is allocated while
// an analysis runs.  The console program lays a workspace over its fixed
// storage at its build capacity; any other caller makes one for the order of
// its data.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>

#include "core/matrix.hpp"
#include "core/team.hpp"

namespace pcoa {

// Work space of the eigen-solvers, shared by them in turn: tred2 keeps
// 2·16 + 2 vectors of the order there, tqli its records of rotations (as
// many as there is room for, up to two of 65536 with a team), hqr the
// reflectors of one double-shift step (two per object).  With
// it travel the caller's interrupt flag: once another thread or a signal
// handler sets it, the analysis and the solvers end at their next check;
// and the team of threads the solvers divide their work among (none: the
// caller's thread alone).
struct Scratch {
  std::byte* data;
  std::size_t bytes;
  const std::atomic<bool>* interrupt = nullptr;
  Team* team = nullptr;

  bool interrupted() const {
    return interrupt != nullptr && interrupt->load(std::memory_order_relaxed);
  }
};
inline constexpr std::size_t SCRATCH_BYTES_PER_OBJECT = 116 * sizeof(double);
inline constexpr std::size_t SCRATCH_FIXED_BYTES = std::size_t{512} * 1024;
constexpr std::size_t scratch_bytes(int order) {
  return std::max(SCRATCH_BYTES_PER_OBJECT * static_cast<std::size_t>(order), SCRATCH_FIXED_BYTES);
}

class Workspace {
 public:
  // Storage for analyses of up to order objects, whose raw table (if any)
  // has up to variables variables, made once (throws std::bad_alloc); from
  // 2 MB on it starts on a large page and asks the system for large pages.
  // The leading dimension is the order rounded up to whole cache lines.
  Workspace(int order, int variables);
  // The same over the caller's storage of bytes(order, variables, ld)
  // bytes, which starts on a cache line and outlives the workspace.
  Workspace(int order, int variables, int ld, std::byte* storage);

  // Bytes of storage for the given order, number of variables and leading
  // dimension (at least the order).
  static constexpr std::size_t bytes(int order, int variables, int ld) {
    return layout(order, variables, ld).total;
  }
  static constexpr int leading_dimension(int order) { return (order + 7) / 8 * 8; }

  int order() const { return order_; }
  int variables() const { return variables_; }

  // The number of threads an analysis in this workspace divides its work
  // among, 1 when made.  Setting more than 1 starts the team of threads
  // here, once, with as many of them as the system grants (threads() tells
  // how many); the results are the same bits for every number.  Not to be
  // called while an analysis runs in the workspace.
  void set_threads(int threads);
  // The same with a team the caller made and keeps while the workspace
  // uses it (none: one thread), so that one team serves the caller's other
  // work too; the workspace's own team, if any, ends.
  void lend(Team* team);
  int threads() const { return parts(scratch.team); }

  MatrixView d;             // distances, never changed by the analysis
  MatrixView alpha;         // raw table; matrix A, centred matrix, eigenvectors, coordinates
  MatrixView delta1;        // delta1, then delta2 (leading dimension ld) ...
  MatrixView special;       // ... and the Special matrix (2 ld) in the same memory
  VectorView eigval;        // eigenvalues of the current pass
  VectorView first_eigval;  // eigenvalues of pass 1 when a second pass ran
  VectorView offdiag;
  VectorView colmean;
  VectorView row;     // a row buffer for permuting the eigenvectors
  VectorView rowsum;  // row totals of a raw table
  VectorView colsum;  // column totals of a raw table
  VectorView wr;      // eigenvalues of the Special matrix, real parts
  VectorView wi;      // and imaginary parts
  int* permutation;   // the ordering of the eigenvalues, 1-based values
  Scratch scratch;

 private:
  struct Layout {
    std::size_t d, alpha, delta1, vectors, colsum, wr, wi, permutation, scratch, total;
  };
  static constexpr std::size_t line(std::size_t b) { return (b + 63) / 64 * 64; }
  static constexpr Layout layout(int order, int variables, int ld) {
    const auto l = static_cast<std::size_t>(ld);
    const auto columns = static_cast<std::size_t>(std::max(order, variables));
    const std::size_t dbl = sizeof(double);
    Layout p{};
    p.d = 0;
    p.alpha = p.d + line(l * l * dbl);
    p.delta1 = p.alpha + line(l * columns * dbl);
    p.vectors = p.delta1 + line(4 * l * l * dbl);
    p.colsum = p.vectors + 6 * line(l * dbl);
    p.wr = p.colsum + line(columns * dbl);
    p.wi = p.wr + line(2 * l * dbl);
    p.permutation = p.wi + line(2 * l * dbl);
    p.scratch = p.permutation + line(l * sizeof(int));
    p.total = p.scratch + line(scratch_bytes(order));
    return p;
  }
  void lay_out(std::byte* storage, int ld);

  struct Release {
    std::align_val_t alignment;
    void operator()(std::byte* p) const;
  };
  int order_;
  int variables_;
  std::unique_ptr<std::byte, Release> owned_;
  std::unique_ptr<Team> team_;
};

}  // namespace pcoa
