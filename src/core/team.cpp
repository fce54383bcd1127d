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

constexpr std::uint64_t first_ticket(unsigned call) { return std::uint64_t{call} << 32; }

}  // namespace

Team::Team(int size) : size_(std::max(1, size)) {
  if (size_ == 1) return;
  threads_ = std::make_unique<std::thread[]>(static_cast<std::size_t>(size_ - 1));
  for (int t = 1; t < size_; ++t) threads_[t - 1] = std::thread([this] { serve(); });
}

Team::~Team() {
  if (size_ == 1) return;
  stopping_.store(true, std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_release);
  generation_.notify_all();
  for (int t = 1; t < size_; ++t) threads_[t - 1].join();
}

// The parts of a call are taken one by one, by whichever thread comes first,
// so that a member the system keeps waiting delays the call only by the
// part it has taken.  A member that wakes up late finds the ticket of a
// later call and takes nothing of the call it missed.
void Team::run(Part part, const void* context) {
  const unsigned call = generation_.load(std::memory_order_relaxed) + 1;
  part_.store(part, std::memory_order_relaxed);
  context_.store(context, std::memory_order_relaxed);
  done_.store(0, std::memory_order_relaxed);
  ticket_.store(first_ticket(call), std::memory_order_relaxed);
  generation_.store(call, std::memory_order_release);
  generation_.notify_all();
  take_parts(call);
  for (int spin = 0;; ++spin) {
    const int done = done_.load(std::memory_order_acquire);
    if (done == size_) break;
    if (spin < SPINS) {
      relax();
    } else {
      done_.wait(done, std::memory_order_acquire);
    }
  }
}

// Takes parts of the call until none is left.  A part taken belongs to a
// call still open, so the function and context read before taking it are
// those of that call: the next call writes them only once every part of
// this one is done.
void Team::take_parts(unsigned call) {
  const Part part = part_.load(std::memory_order_relaxed);
  const void* const context = context_.load(std::memory_order_relaxed);
  std::uint64_t ticket = ticket_.load(std::memory_order_relaxed);
  for (;;) {
    if (ticket < first_ticket(call) ||
        ticket >= first_ticket(call) + static_cast<unsigned>(size_)) {
      return;
    }
    if (!ticket_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel,
                                       std::memory_order_relaxed)) {
      continue;
    }
    part(context, static_cast<int>(ticket - first_ticket(call)));
    if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == size_) done_.notify_one();
    ticket = ticket_.load(std::memory_order_relaxed);
  }
}

void Team::serve() {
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
    take_parts(now);
  }
}

}  // namespace pcoa
