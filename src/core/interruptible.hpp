// A long computation that the caller's own thread keeps an eye on: the
// language front ends run the analysis on a worker thread while their
// interpreter's thread waits and asks, now and then, whether the user
// interrupted.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace pcoa {

// How often the waiting thread asks.
inline constexpr std::chrono::milliseconds INTERRUPT_POLL{20};

// Runs work() on a thread of its own while this thread waits for it and,
// every INTERRUPT_POLL, calls poll(), which says whether the user
// interrupted.  Once it says so, flag is set (the work ends at its next
// look at it) and poll is not called again.  Returns true when poll said
// so, once the work has ended; otherwise false, after rethrowing what the
// work threw.  Where the system refuses the thread (a process limit), the
// work runs on this thread and poll is asked once, after it.
template <typename Work, typename Poll>
bool run_interruptible(std::atomic<bool>& flag, Work&& work, Poll&& poll) {
  std::exception_ptr failure;
  const auto guarded = [&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
  };
  std::mutex m;
  std::condition_variable done_cv;
  bool done = false;
  std::optional<std::thread> worker;
  try {
    worker.emplace([&] {
      guarded();
      const std::lock_guard<std::mutex> lock(m);
      done = true;
      done_cv.notify_one();
    });
  } catch (const std::system_error&) {
    // No thread: the work runs here, below.
  }
  bool interrupted = false;
  if (worker) {
    std::unique_lock<std::mutex> lock(m);
    while (!done_cv.wait_for(lock, INTERRUPT_POLL, [&] { return done; })) {
      if (interrupted) continue;
      lock.unlock();
      interrupted = poll();
      if (interrupted) flag.store(true, std::memory_order_relaxed);
      lock.lock();
    }
    lock.unlock();
    worker->join();
  } else {
    guarded();
    interrupted = poll();
  }
  if (interrupted) return true;
  if (failure) std::rethrow_exception(failure);
  return false;
}

}  // namespace pcoa
