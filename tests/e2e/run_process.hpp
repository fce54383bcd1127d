// Starts the built program in a folder with a pipe for its answers, and
// reads back what it wrote.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace pcoa_e2e {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}


// Where the console of a ProgramRun goes.
enum class Console {
  file,        // the file dir.stdout
  unread_pipe  // a pipe that nobody reads: the program's writes block once it is full
};

// The signals that end a run, as the program knows them.
inline constexpr int ENDING_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT,
                                         SIGUSR1, SIGUSR2, SIGALRM};

// One run of the program in dir; stdout and stderr go to files in dir/..
// The program starts with every ending signal at its default, except
// ignored, which it starts with ignored (as a caller may ask).
class ProgramRun {
 public:
  explicit ProgramRun(std::string dir, Console console = Console::file, int ignored = 0)
      : dir_(std::move(dir)) {
    ::signal(SIGPIPE, SIG_IGN);  // see answer()
    int fds[2];
    int console_fds[2] = {-1, -1};
    if (pipe(fds) != 0) std::abort();
    if (console == Console::unread_pipe && pipe(console_fds) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(120);
      int out = console == Console::file
                    ? open((dir_ + ".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                    : console_fds[1];
      int err = open((dir_ + ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fds[0], 0);
      dup2(out, 1);
      dup2(err, 2);
      close(fds[1]);
      if (console_fds[0] >= 0) close(console_fds[0]);
      for (int sig : ENDING_SIGNALS) ::signal(sig, sig == ignored ? SIG_IGN : SIG_DFL);
      ::signal(SIGPIPE, SIG_DFL);
      execl(PCOA_BINARY, "pcoa", static_cast<char*>(nullptr));
      _exit(121);
    }
    close(fds[0]);
    answers_ = fds[1];
    if (console_fds[1] >= 0) close(console_fds[1]);
    console_pipe_ = console_fds[0];
  }
  ~ProgramRun() {
    if (answers_ >= 0) close(answers_);
    if (console_pipe_ >= 0) close(console_pipe_);
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // Answers the program may never read: a run that has already ended (a
  // signal raced the answers) leaves the pipe without a reader, which is no
  // fault of the test.
  void answer(const std::string& text) {
    if (write(answers_, text.data(), text.size()) < 0 && errno != EPIPE) std::abort();
  }
  void close_answers() {
    close(answers_);
    answers_ = -1;
  }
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
    const std::string syscall_file = "/proc/" + std::to_string(pid_) + "/syscall";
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
  std::string drain_console() {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(console_pipe_, buffer, sizeof buffer)) > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }
  void signal(int sig) const { kill(pid_, sig); }
  // The exit status, or -1 when the process ended by a signal.
  int status() {
    int w = 0;
    waitpid(pid_, &w, 0);
    waited_ = true;
    return WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  }
  // The exit status as status() gives it, or -2 when the process is still
  // running after the given time.
  int status_within(int seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      int w = 0;
      pid_t got = waitpid(pid_, &w, WNOHANG);
      if (got == pid_) {
        waited_ = true;
        return WIFEXITED(w) ? WEXITSTATUS(w) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -2;
  }

 private:
  std::string dir_;
  pid_t pid_ = -1;
  int answers_ = -1;
  int console_pipe_ = -1;
  bool waited_ = false;
};

// A fresh folder for one run; the files beside it go with it.
using Folder = pcoa_test::TempDir;

struct Finished {
  int status = -1;  // -1: ended by a signal
  std::string err;
};

// Exit status of a child that could not start the program.
inline constexpr int NOT_STARTED = 121;

// One run in dir with the given answers; before the program starts, the
// child applies set_up (a resource limit, other rights, closed
// descriptors), which returns false when it cannot.
template <typename SetUp>
Finished run_with(const std::string& dir, const std::string& answers,
                  const std::string& stdout_path, SetUp set_up) {
  write_file(dir + ".answers", answers);
  pid_t pid = fork();
  if (pid == 0) {
    int in = open((dir + ".answers").c_str(), O_RDONLY);
    int out = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open((dir + ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(120);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    close(in);
    close(out);
    close(err);
    if (!set_up()) _exit(122);
    alarm(120);
    execl(PCOA_BINARY, "pcoa", static_cast<char*>(nullptr));
    _exit(NOT_STARTED);
  }
  int w = 0;
  waitpid(pid, &w, 0);
  Finished f;
  f.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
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
