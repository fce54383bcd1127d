// Work of the batch program's own (reading and writing text) shared among
// threads made for it: the analysis has its team in the workspace.
#pragma once

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace pcoa::batch {

// Calls part(p) once for each p = 0..parts-1 on up to `threads` threads,
// this one among them, and returns when every call has returned; each
// thread takes the next part not yet taken.  Where the system refuses a
// thread, fewer share the parts.  The first exception a part throws (no
// memory, say) stops the parts not yet taken and is thrown again here once
// every thread has returned.
template <typename F>
void in_parallel(int parts, int threads, const F& part) {
  std::atomic<int> next{0};
  std::exception_ptr thrown;
  std::mutex first;
  const auto work = [&] {
    for (int p = next.fetch_add(1); p < parts; p = next.fetch_add(1)) {
      try {
        part(p);
      } catch (...) {
        const std::lock_guard<std::mutex> hold(first);
        if (!thrown) thrown = std::current_exception();
        next.store(parts);
      }
    }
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
  if (thrown) std::rethrow_exception(thrown);
}

}  // namespace pcoa::batch
