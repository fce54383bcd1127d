// Work of the batch program's own (reading and writing text) shared among
// threads made for it: the analysis has its team in the workspace.
#pragma once

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace pcoa::batch {

// Calls part(p) once for each p = 0..parts-1 on up to `threads` threads,
// this one among them, and returns when every call has returned; each
// thread takes the next part not yet taken.  Where the system refuses a
// thread, fewer share the parts.  part must not throw.
template <typename F>
void in_parallel(int parts, int threads, const F& part) {
  std::atomic<int> next{0};
  const auto work = [&] {
    for (int p = next.fetch_add(1); p < parts; p = next.fetch_add(1)) part(p);
  };
  std::vector<std::thread> others;
  const int extra = std::max(0, std::min(threads, parts) - 1);
  others.reserve(static_cast<std::size_t>(extra));
  for (int t = 0; t < extra; ++t) {
    try {
      others.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& other : others) other.join();
}

}  // namespace pcoa::batch
