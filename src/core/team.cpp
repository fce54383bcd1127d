#include "core/team.hpp"

#include <exception>

namespace pcoa {

// No call is open at first: every part of none is done.  Where the system
// refuses a thread (a process limit), the team is the members started so
// far: the parts are as many as the members, and every number of parts
// gives the same bits.  The members read size_ only once a call is open,
// and opening a call publishes what is written here before it.
Team::Team(int size) : size_(std::clamp(size, 1, MAX_SIZE)), done_(size_) {
  const auto wanted = static_cast<std::size_t>(size_);
  if (wanted <= 1) return;
  claimed_ = std::make_unique<std::atomic<unsigned>[]>(wanted);
  for (std::size_t p = 0; p < wanted; ++p) claimed_[p].store(0, std::memory_order_relaxed);
  threads_ = std::make_unique<std::thread[]>(wanted - 1);
  int started = 1;
  try {
    for (; started < size_; ++started) {
      threads_[started - 1] = std::thread([this, t = started] { serve(t); });
    }
  } catch (const std::exception&) {  // std::system_error, or std::bad_alloc for its state
    size_ = started;
    done_.store(size_, std::memory_order_relaxed);
  }
}

Team::~Team() {
  if (size_ == 1) return;
  stopping_.store(true, std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_release);
  generation_.notify_all();
  for (int t = 1; t < size_; ++t) threads_[t - 1].join();
}

// Every part of the call before is done, so every part's mark is that
// call's: the marks need no reset.
void Team::run(Part part, const void* context) {
  const unsigned call = generation_.load(std::memory_order_relaxed) + 1;
  part_.store(part, std::memory_order_relaxed);
  context_.store(context, std::memory_order_relaxed);
  done_.store(0, std::memory_order_relaxed);
  generation_.store(call, std::memory_order_release);
  generation_.notify_all();
}

void Team::finish() {
  if (size_ == 1 || done_.load(std::memory_order_acquire) == size_) return;
  // The caller takes the parts no member has taken yet, from part 0: in a
  // call of each(), first its own.
  take_parts(generation_.load(std::memory_order_relaxed), 0);
  for (int spin = 0;; ++spin) {
    const int done = done_.load(std::memory_order_acquire);
    if (done == size_) break;
    if (spin < SPINS) {
      spin_pause();
    } else {
      done_.wait(done, std::memory_order_acquire);
    }
  }
}

// Takes parts of the call until none is left.  Part p is taken by moving
// its mark from the call before to this call, which only one member does;
// a mark beyond this call tells a member that woke up late that the call
// is over, and it takes nothing of it.  A part taken belongs to a call
// still open, so the function and context read before taking it are those
// of that call: the next call writes them only once every part of this one
// is done.
void Team::take_parts(unsigned call, int member) {
  const Part part = part_.load(std::memory_order_relaxed);
  const void* const context = context_.load(std::memory_order_relaxed);
  for (int k = 0; k < size_; ++k) {
    const int p = (member + k) % size_;
    unsigned mark = claimed_[p].load(std::memory_order_relaxed);
    if (mark == call) continue;
    if (mark != call - 1) return;
    if (!claimed_[p].compare_exchange_strong(mark, call, std::memory_order_acq_rel,
                                             std::memory_order_relaxed)) {
      if (mark == call) continue;
      return;
    }
    part(context, p);
    if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == size_) done_.notify_one();
  }
}

void Team::serve(int member) {
  unsigned seen = 0;
  for (;;) {
    unsigned now = generation_.load(std::memory_order_acquire);
    for (int spin = 0; now == seen; ++spin) {
      if (spin < SPINS) {
        spin_pause();
      } else {
        generation_.wait(seen, std::memory_order_acquire);
      }
      now = generation_.load(std::memory_order_acquire);
    }
    seen = now;
    if (stopping_.load(std::memory_order_relaxed)) return;
    take_parts(now, member);
  }
}

}  // namespace pcoa
