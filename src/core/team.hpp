// A team of threads that the kernels and the analysis divide their work
// among.  It is made once, with its workspace, and lives as long as it; a
// call into the team starts no thread and allocates nothing: the caller's
// thread takes parts of the work itself, the other members wait for the
// next call.  Work is divided only where elements are independent, each
// part being whole rows or columns, so that every element receives the
// same operations in the same order whatever the number of members.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace pcoa {

class Team {
 public:
  // A team of up to `size` members (1 to MAX_SIZE): up to size - 1 threads
  // are started here, as many as the system grants; size() tells how many
  // members the team has.  MAX_SIZE is the largest number of threads any
  // front end takes: more than a machine has cores only wait on each other.
  static constexpr int MAX_SIZE = 1024;
  explicit Team(int size);
  ~Team();
  Team(const Team&) = delete;
  Team& operator=(const Team&) = delete;

  int size() const { return size_; }

  // Calls part(t) once for each t = 0..size()-1 and returns when every
  // call has returned.  Member t (the caller being member 0) takes part t
  // first, so that on an idle machine each part of a kernel's calls stays
  // with one thread and its data in that thread's caches; a member that is
  // done takes the parts not yet taken, so that on a busy machine a thread
  // the system keeps waiting delays the call only by the part it took.
  // part must not call the team again.
  template <typename F>
  void each(const F& part) {
    if (size_ == 1) {
      part(0);
      return;
    }
    run(thunk<F>, &part);
    finish();
  }

  // Calls part(t) once for each t = 0..size()-1 and returns at once: the
  // other members take the parts (member t part t first, part 0 going to
  // whichever comes first) while the caller goes on with work of its own;
  // finish() takes the parts no member has taken yet and returns when
  // every part has returned.  part must live until then, and the team takes
  // no other call in between.
  template <typename F>
  void start(const F& part) {
    if (size_ == 1) return;
    run(thunk<F>, &part);
  }
  void finish();

 private:
  using Part = void (*)(const void*, int);
  template <typename F>
  static void thunk(const void* f, int t) {
    (*static_cast<const F*>(f))(t);
  }
  // Opens a call for the members to take its parts.
  void run(Part part, const void* context);
  void serve(int member);
  void take_parts(unsigned call, int member);

  int size_;
  std::unique_ptr<std::thread[]> threads_;
  std::unique_ptr<std::atomic<unsigned>[]>
      claimed_;  // each part's mark: the last call that took it
  std::atomic<Part> part_{nullptr};
  std::atomic<const void*> context_{nullptr};
  std::atomic<unsigned> generation_{0};  // one more for each call; the members wait for it
  std::atomic<int> done_{0};             // parts of the current call finished
  std::atomic<bool> stopping_{false};
};

// Rounds of looking at a shared counter before going to sleep on it: the
// calls of one kernel follow one another within microseconds, and waking a
// sleeping thread costs more than that.
constexpr int SPINS = 4096;

// A pause of the processor for a thread that spins on a shared value.
inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Waits until counter reaches target: spinning first, as a call to the
// team does, then giving the core to other threads between looks, since on
// a machine with fewer cores than threads the one being waited for may
// need it.
inline void wait_for(const std::atomic<int>& counter, int target) {
  for (int spin = 0; counter.load(std::memory_order_acquire) < target; ++spin) {
    if (spin < SPINS) {
      spin_pause();
    } else {
      std::this_thread::yield();
    }
  }
}

// The number of parts a team divides a call into (its members), 1 without
// one.
inline int parts(const Team* team) { return team == nullptr ? 1 : team->size(); }

// part(t) for each part t of a call into the team, or part(0) alone
// without one.
template <typename F>
void each_part(Team* team, const F& part) {
  if (team == nullptr) {
    part(0);
  } else {
    team->each(part);
  }
}

// piece(p) for each of the pieces 0..pieces-1 that this thread takes from
// the counter `next`, shared by the parts of a call, one at a time until
// none is left: a part the system holds back leaves its pieces to the
// others.  piece should call a kernel's function of its own form, not
// vector code inlined here, which is built without the kernel's
// instruction set.
template <typename F>
void take_each(std::atomic<int>& next, int pieces, const F& piece) {
  for (int p; (p = next.fetch_add(1, std::memory_order_relaxed)) < pieces;) piece(p);
}

// Part t's share [lo, hi) of the range [begin, end) cut into `parts`
// consecutive pieces whose boundaries fall on multiples of `unit` from
// begin (the last piece takes what remains); a piece may be empty.
struct Share {
  int lo, hi;
};
inline Share share(int begin, int end, int t, int parts, int unit) {
  const int units = (std::max(0, end - begin) + unit - 1) / unit;
  const int per = units / parts;
  const int extra = units % parts;
  const int first = t * per + std::min(t, extra);
  const int count = per + (t < extra ? 1 : 0);
  const int lo = std::min(end, begin + first * unit);
  const int hi = std::min(end, begin + (first + count) * unit);
  return Share{lo, std::max(lo, hi)};
}

}  // namespace pcoa
