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
  // A team of `size` members (at least 1): size - 1 threads are started
  // here (throws std::system_error when the system refuses one).
  explicit Team(int size);
  ~Team();
  Team(const Team&) = delete;
  Team& operator=(const Team&) = delete;

  int size() const { return size_; }

  // Calls part(t) once for each t = 0..size()-1 and returns when every
  // call has returned.  Each call runs on one of the members' threads,
  // whichever takes it first (on a busy machine the caller may take them
  // all); part must not call the team again.
  template <typename F>
  void each(const F& part) {
    if (size_ == 1) {
      part(0);
      return;
    }
    run([](const void* f, int t) { (*static_cast<const F*>(f))(t); }, &part);
  }

 private:
  using Part = void (*)(const void*, int);
  void run(Part part, const void* context);
  void serve();
  void take_parts(unsigned call);

  int size_;
  std::unique_ptr<std::thread[]> threads_;
  std::atomic<Part> part_{nullptr};
  std::atomic<const void*> context_{nullptr};
  std::atomic<unsigned> generation_{0};   // one more for each call; the members wait for it
  std::atomic<std::uint64_t> ticket_{0};  // the call (high half) and its next part to take
  std::atomic<int> done_{0};              // parts of the current call finished
  std::atomic<bool> stopping_{false};
};

// The number of members of a team, 1 without one.
inline int members(const Team* team) { return team == nullptr ? 1 : team->size(); }

// part(t) for each member t of the team, or part(0) alone without one.
template <typename F>
void each_member(Team* team, const F& part) {
  if (team == nullptr) {
    part(0);
  } else {
    team->each(part);
  }
}

// Member t's share [lo, hi) of the range [begin, end) cut into `parts`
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
