#include "core/team.hpp"

namespace pcoa {

namespace {

// Rounds of looking at a shared counter before going to sleep on it: the
// calls of one kernel follow one another within microseconds, and waking a
// sleeping thread costs more than that.
constexpr int SPINS = 4096;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

Team::Team(int size) : size_(std::max(1, size)) {
  if (size_ == 1) return;
  threads_ = std::make_unique<std::thread[]>(static_cast<std::size_t>(size_ - 1));
  for (int t = 1; t < size_; ++t) threads_[t - 1] = std::thread([this, t] { serve(t); });
}

Team::~Team() {
  if (size_ == 1) return;
  stopping_.store(true, std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_release);
  generation_.notify_all();
  for (int t = 1; t < size_; ++t) threads_[t - 1].join();
}

void Team::run(Part part, const void* context) {
  part_ = part;
  context_ = context;
  remaining_.store(size_ - 1, std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_release);
  generation_.notify_all();
  part(context, 0);
  for (int spin = 0;; ++spin) {
    const int left = remaining_.load(std::memory_order_acquire);
    if (left == 0) break;
    if (spin < SPINS) {
      relax();
    } else {
      remaining_.wait(left, std::memory_order_acquire);
    }
  }
}

void Team::serve(int member) {
  unsigned seen = 0;
  for (;;) {
    unsigned now = generation_.load(std::memory_order_acquire);
    for (int spin = 0; now == seen; ++spin) {
      if (spin < SPINS) {
        relax();
      } else {
        generation_.wait(seen, std::memory_order_acquire);
      }
      now = generation_.load(std::memory_order_acquire);
    }
    seen = now;
    if (stopping_.load(std::memory_order_relaxed)) return;
    part_(context_, member);
    if (remaining_.fetch_sub(1, std::memory_order_acq_rel) == 1) remaining_.notify_one();
  }
}

}  // namespace pcoa
