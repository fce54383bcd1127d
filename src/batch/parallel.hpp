// Work of the batch program's own (reading and writing text) divided among
// the run's team, the one the analysis uses too.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>

#include "core/team.hpp"

namespace pcoa::batch {

// Calls part(p) once for each p = 0..parts-1 and returns when every call
// has returned: the members of the team (none: this thread alone) take the
// parts one at a time from a shared counter, so that one held back by the
// system leaves its parts to the others.  The first exception a part
// throws (no memory, say) stops the parts not yet taken and is thrown
// again here once every member has returned.
template <typename F>
void in_parallel(int parts, Team* team, const F& part) {
  std::atomic<int> next{0};
  std::exception_ptr thrown;
  std::mutex first;
  const auto guarded = [&](int p) {
    try {
      part(p);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(first);
      if (!thrown) thrown = std::current_exception();
      next.store(parts);
    }
  };
  each_part(team, [&](int) { take_each(next, parts, guarded); });
  if (thrown) std::rethrow_exception(thrown);
}

}  // namespace pcoa::batch
