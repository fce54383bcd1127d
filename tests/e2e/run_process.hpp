// Starts the built console program in a folder with a pipe for its
// answers, and reads back what it wrote.
#pragma once

#include <sys/syscall.h>

#include <gtest/gtest.h>

#include "support/files.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace pcoa_e2e {

using pcoa_test::read_file;
using pcoa_test::write_file;

// Where the console of a ProgramRun goes.
enum class Console {
  file,        // the file dir.stdout
  unread_pipe  // a pipe that nobody reads: the program's writes block once it is full
};

// The signals that end a run, as the program knows them.
inline constexpr int ENDING_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT,
                                         SIGUSR1, SIGUSR2, SIGALRM};

inline pcoa_test::Options program_run_options(const std::string& dir, Console console,
                                              int ignored) {
  pcoa_test::Options o;
  o.cwd = dir;
  o.in = pcoa_test::Stream::pipe();
  o.out = console == Console::file ? pcoa_test::Stream::file(dir + ".stdout")
                                   : pcoa_test::Stream::pipe();
  o.err = pcoa_test::Stream::file(dir + ".stderr");
  if (ignored != 0) o.ignored = {ignored};
  return o;
}

// One run of the program in dir; stdout and stderr go to files in dir/..
// The program starts with every signal at its default, except ignored,
// which it starts with ignored (as a caller may ask).
class ProgramRun {
 public:
  explicit ProgramRun(std::string dir, Console console = Console::file, int ignored = 0)
      : dir_(std::move(dir)),
        process_({PCOA_BINARY}, program_run_options(dir_, console, ignored)) {}

  void answer(const std::string& text) { process_.write(text); }
  void close_answers() { process_.close_input(); }
  std::string console() const { return read_file(dir_ + ".stdout"); }
  std::string errors() const { return read_file(dir_ + ".stderr"); }

  // Waits until the console shows text; false after a time-out.
  bool wait_for(const std::string& text, int seconds = 60) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (console().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // Waits until the program is blocked in a write to its console; false
  // after a time-out.
  bool wait_for_blocked_console(int seconds = 60) const {
    const std::string syscall_file = "/proc/" + std::to_string(process_.pid()) + "/syscall";
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int seen = 0;
    while (std::chrono::steady_clock::now() < end) {
      // The system call under way: its number and its first argument, the
      // descriptor ("1 0x1 ..." for write on standard output on x86-64).
      // Seen a few times in a row, it is a write that waits.
      std::string now = read_file(syscall_file);
      seen = now.rfind(std::to_string(SYS_write) + " 0x1 ", 0) == 0 ? seen + 1 : 0;
      if (seen == 20) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // What the unread pipe holds once the program has ended.
  std::string drain_console() { return process_.drain_out(); }
  void signal(int sig) const { process_.signal(sig); }
  // The exit status, or -1 when the process ended by a signal.
  int status() { return code(process_.wait()); }
  // The exit status as status() gives it, or -2 when the process is still
  // running after the given time.
  int status_within(int seconds) {
    auto r = process_.wait_within(std::chrono::seconds(seconds));
    return r ? code(*r) : -2;
  }

 private:
  static int code(const pcoa_test::Result& r) { return r.exited() ? r.status : -1; }
  std::string dir_;
  pcoa_test::Process process_;
};

// A fresh folder for one run; the files beside it go with it.
using Folder = pcoa_test::TempDir;

struct Finished {
  int status = -1;  // -1: ended by a signal
  std::string err;
};

// Exit status of a child that could not start the program.
inline constexpr int NOT_STARTED = pcoa_test::NOT_STARTED;

// One run in dir with the given answers; before the program starts, the
// child applies set_up (a resource limit, other rights, closed
// descriptors), which returns false when it cannot.
template <typename SetUp>
Finished run_with(const std::string& dir, const std::string& answers,
                  const std::string& stdout_path, SetUp set_up) {
  write_file(dir + ".answers", answers);
  pcoa_test::Options o;
  o.cwd = dir;
  o.in = pcoa_test::Stream::file(dir + ".answers");
  o.out = pcoa_test::Stream::file(stdout_path);
  o.err = pcoa_test::Stream::file(dir + ".stderr");
  o.alarm = 120;
  o.set_up = set_up;
  pcoa_test::Result r = pcoa_test::run({PCOA_BINARY}, o);
  Finished f;
  f.status = r.exited() ? r.status : -1;
  f.err = read_file(dir + ".stderr");
  return f;
}

// A matrix of n objects with distances spread over 0.5 to 1 by a hash of
// the pair: far from Euclidean, so that the Cailliez correction runs a
// second pass.
inline std::string hashed_distances(int n) {
  std::string text;
  char v[16];
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      int a = i < j ? i : j;
      int b = i < j ? j : i;
      int h = (a * 7919 + b * 104729 + a * b * 31) % 1000;
      std::snprintf(v, sizeof v, "%.4f", i == j ? 0.0 : 0.5 + h / 2000.0);
      text += v;
      text += j < n ? ' ' : '\n';
    }
  }
  return text;
}

}  // namespace pcoa_e2e
