#include "core/team.hpp"

#include <exception>

namespace pcoa {

namespace {

constexpr unsigned call_of(std::uint64_t taken) { return static_cast<unsigned>(taken >> 32); }

}  // namespace

// No call is open at first: every part of none is done.  Where the system
// refuses a thread (a process limit), the team is the members started so
// far: the parts are as many as the members, and every number of parts
// gives the same bits.  The members read size_ only once a call is open,
// and opening a call publishes what is written here before it.
Team::Team(int size) : size_(std::clamp(size, 1, MAX_SIZE)), done_(size_) {
  if (size_ == 1) return;
  threads_ = std::make_unique<std::thread[]>(static_cast<std::size_t>(size_ - 1));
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

// A member that wakes up late finds the mark of a later call in taken_ and
// takes nothing of the call it missed.
void Team::run(Part part, const void* context) {
  const unsigned call = generation_.load(std::memory_order_relaxed) + 1;
  part_.store(part, std::memory_order_relaxed);
  context_.store(context, std::memory_order_relaxed);
  done_.store(0, std::memory_order_relaxed);
  taken_.store(std::uint64_t{call} << 32, std::memory_order_relaxed);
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

// Takes parts of the call until none is left.  A part taken belongs to a
// call still open, so the function and context read before taking it are
// those of that call: the next call writes them only once every part of
// this one is done.
void Team::take_parts(unsigned call, int member) {
  const Part part = part_.load(std::memory_order_relaxed);
  const void* const context = context_.load(std::memory_order_relaxed);
  std::uint64_t taken = taken_.load(std::memory_order_relaxed);
  for (int k = 0; k < size_; ++k) {
    const int p = (member + k) % size_;
    const std::uint64_t bit = std::uint64_t{1} << p;
    for (;;) {
      if (call_of(taken) != call) return;
      if ((taken & bit) != 0) break;
      if (taken_.compare_exchange_weak(taken, taken | bit, std::memory_order_acq_rel,
                                       std::memory_order_relaxed)) {
        part(context, p);
        if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == size_) done_.notify_one();
        taken = taken_.load(std::memory_order_relaxed);
        break;
      }
    }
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
