// Starts a program from a test the way a shell would, with what the test
// asks for instead: its standard input from a text, a file or a pipe the
// test writes; its output and error streams captured, sent to a file or a
// descriptor, or closed; resource limits, ignored signals, a working folder
// and environment variables.  run() waits for the end; Process is a program
// that runs while the test watches it, signals it or answers it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/files.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace pcoa_test {

// Where one of the program's standard streams is connected.
class Stream {
 public:
  enum class Kind { capture, text, pipe, file, descriptor, null, closed };

  // Output only: a file of the run's own folder, read back by out()/err().
  static Stream captured() { return Stream(Kind::capture); }
  // Input only: a regular file that holds the text.
  static Stream text(std::string text) {
    Stream s(Kind::text);
    s.text_ = std::move(text);
    return s;
  }
  // Input: a pipe the test writes (Process::write, close_input).  Output: a
  // pipe that run() reads to its end while the program runs (unlike a file,
  // a file-size limit does not touch it); in a Process nobody reads it
  // until drain(), so a program that fills it waits in its write.
  static Stream pipe() { return Stream(Kind::pipe); }
  // A named file: read for input, made or emptied for output.
  static Stream file(std::string path) {
    Stream s(Kind::file);
    s.path_ = std::move(path);
    return s;
  }
  // A descriptor of the test (a terminal, one end of a pipe).
  static Stream descriptor(int fd) {
    Stream s(Kind::descriptor);
    s.fd_ = fd;
    return s;
  }
  static Stream null() { return Stream(Kind::null); }
  static Stream closed() { return Stream(Kind::closed); }

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  const std::string& path() const { return path_; }
  int fd() const { return fd_; }

 private:
  explicit Stream(Kind kind) : kind_(kind) {}
  Kind kind_;
  std::string text_;
  std::string path_;
  int fd_ = -1;
};

struct Limit {
  int resource;     // RLIMIT_FSIZE, RLIMIT_AS, RLIMIT_NOFILE, ...
  long long value;  // soft and hard limit
};

struct Options {
  std::string cwd;  // empty: the test's own
  Stream in = Stream::null();
  Stream out = Stream::captured();
  Stream err = Stream::captured();
  std::vector<int> closed;    // further descriptors closed before the program starts
  std::vector<Limit> limits;  // set before the program starts
  // Signals the program starts with ignored; every other signal is at its
  // default and none is blocked, whatever the test itself does with them.
  std::vector<int> ignored;
  std::map<std::string, std::string> env;  // set in the program's environment
  std::vector<std::string> unset;          // taken out of it
  unsigned alarm = 0;                      // seconds until SIGALRM ends a hung program; 0: none
  // Anything further, in the child just before the program starts (rights,
  // a mask, a descriptor of its own); only calls that are safe after fork.
  // False ends the child with SET_UP_FAILED.
  std::function<bool()> set_up;
};

// Exit statuses of a child that did not reach the program.
inline constexpr int SET_UP_FAILED = 122;
inline constexpr int NOT_STARTED = 121;  // the program could not be executed
inline constexpr int NO_STREAM = 120;    // a stream or the folder could not be opened

struct Result {
  int status = -1;  // the exit status, or 128 + the signal that ended the program
  int signal = 0;   // the signal that ended it, else 0
  std::string out;  // what a captured output stream holds
  std::string err;
  bool exited() const { return signal == 0; }
};

class Process {
 public:
  explicit Process(const std::vector<std::string>& argv, const Options& o = {}) {
    if (argv.empty()) throw std::invalid_argument("no program to run");
    // Everything the child needs is made before the fork: after it, the
    // child only calls what is safe in a copy of a process with threads.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string_view entry(*e);
      std::size_t eq = entry.find('=');
      if (eq != std::string_view::npos) {
        env[std::string(entry.substr(0, eq))] = std::string(entry.substr(eq + 1));
      }
    }
    for (const auto& [k, v] : o.env) env[k] = v;
    for (const auto& k : o.unset) env.erase(k);
    std::vector<std::string> entries;
    for (const auto& [k, v] : env) entries.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);

    // A write to a program that has ended fails, and must not end the test.
    if (o.in.kind() == Stream::Kind::pipe) ::signal(SIGPIPE, SIG_IGN);
    Ends in = parent_side(o.in, true, "stdin");
    Ends out = parent_side(o.out, false, "stdout");
    Ends err = parent_side(o.err, false, "stderr");
    std::vector<std::pair<int, rlimit>> limits;
    for (const Limit& l : o.limits) {
      limits.push_back(
          {l.resource, rlimit{static_cast<rlim_t>(l.value), static_cast<rlim_t>(l.value)}});
    }
    const char* cwd = o.cwd.empty() ? nullptr : o.cwd.c_str();

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
      }
      for (int sig : o.ignored) ::signal(sig, SIG_IGN);
      if (cwd != nullptr && ::chdir(cwd) != 0) ::_exit(NO_STREAM);
      if (!child_side(in, 0) || !child_side(out, 1) || !child_side(err, 2)) ::_exit(NO_STREAM);
      for (int fd : o.closed) ::close(fd);
      for (const auto& [resource, r] : limits) {
        if (::setrlimit(resource, &r) != 0) ::_exit(SET_UP_FAILED);
      }
      if (o.set_up && !o.set_up()) ::_exit(SET_UP_FAILED);
      if (o.alarm > 0) ::alarm(o.alarm);
      ::execve(args[0], args.data(), envp.data());
      ::_exit(NOT_STARTED);
    }
    close_child_ends(in);
    close_child_ends(out);
    close_child_ends(err);
    input_ = in.parent;
    out_kind_ = o.out.kind();
    err_kind_ = o.err.kind();
    out_pipe_ = out.parent;
    err_pipe_ = err.parent;
  }
  ~Process() {
    if (input_ >= 0) ::close(input_);
    if (out_pipe_ >= 0) ::close(out_pipe_);
    if (err_pipe_ >= 0) ::close(err_pipe_);
    if (pid_ > 0 && !result_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }

  // Writes to standard input's pipe.  A program that has already ended
  // leaves the pipe without a reader, which is no fault of the test.
  void write(std::string_view text) {
    while (!text.empty()) {
      ssize_t n = ::write(input_, text.data(), text.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      text.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void close_input() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  // What the captured files hold so far.
  std::string out() const { return read_file(files_.file("stdout")); }
  std::string err() const { return read_file(files_.file("stderr")); }
  // Reads an output pipe to its end (every writer gone).
  std::string drain_out() { return drain(out_pipe_); }
  std::string drain_err() { return drain(err_pipe_); }

  // Waits until the captured output shows the text; false after a time-out.
  bool wait_for_output(std::string_view text, int seconds = 60) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (out().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  void signal(int sig) const { ::kill(pid_, sig); }

  // Waits for the end; a captured output is read back, a pipe is not.
  Result wait() {
    if (!result_) {
      int w = 0;
      while (::waitpid(pid_, &w, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
      }
      finish(w);
    }
    return *result_;
  }
  // The end, or nothing when the program still runs after the time given.
  std::optional<Result> wait_within(std::chrono::milliseconds time) {
    auto end = std::chrono::steady_clock::now() + time;
    while (!result_) {
      int w = 0;
      if (::waitpid(pid_, &w, WNOHANG) == pid_) {
        finish(w);
        break;
      }
      if (std::chrono::steady_clock::now() >= end) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return *result_;
  }

  // run(): reads both output pipes while the program runs, then waits.
  Result run_to_end() {
    close_input();
    std::string out_text, err_text;
    for (;;) {
      pollfd p[2] = {{out_pipe_, POLLIN, 0}, {err_pipe_, POLLIN, 0}};
      if (out_pipe_ < 0 && err_pipe_ < 0) break;
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        throw std::runtime_error("poll failed");
      }
      read_some(p[0], out_pipe_, out_text);
      read_some(p[1], err_pipe_, err_text);
    }
    Result r = wait();
    if (out_kind_ == Stream::Kind::pipe) r.out = out_text;
    if (err_kind_ == Stream::Kind::pipe) r.err = err_text;
    result_ = r;
    return r;
  }

 private:
  // The two sides of one stream: the descriptor the child takes as its
  // own, and the test's end of a pipe.
  struct Ends {
    Stream::Kind kind;
    int child = -1;
    int parent = -1;
    bool own_child = true;  // the child's descriptor is the runner's, closed after the fork
  };

  Ends parent_side(const Stream& s, bool input, const char* name) {
    Ends e{s.kind()};
    switch (s.kind()) {
      case Stream::Kind::capture:
      case Stream::Kind::file: {
        if (input && s.kind() == Stream::Kind::capture) throw std::invalid_argument("capture");
        const std::string path = s.kind() == Stream::Kind::file ? s.path() : files_.file(name);
        e.child = input ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC)
                        : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        break;
      }
      case Stream::Kind::text: {
        const std::string path = files_.file(name);
        write_file(path, s.text());
        e.child = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        break;
      }
      case Stream::Kind::null:
        e.child = ::open("/dev/null", (input ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
        break;
      case Stream::Kind::pipe: {
        int p[2];
        if (::pipe2(p, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        e.child = input ? p[0] : p[1];
        e.parent = input ? p[1] : p[0];
        break;
      }
      case Stream::Kind::descriptor:
        e.child = s.fd();
        e.own_child = false;
        break;
      case Stream::Kind::closed: e.own_child = false; break;
    }
    // A file that cannot be opened is left to the child, which reports it
    // by its exit status as the other faults of its set-up.
    return e;
  }

  static bool child_side(const Ends& e, int fd) {
    if (e.kind == Stream::Kind::closed) {
      ::close(fd);
      return true;
    }
    if (e.child < 0) return false;
    if (e.child == fd) return ::fcntl(fd, F_SETFD, 0) == 0;
    return ::dup2(e.child, fd) == fd;
  }

  static void close_child_ends(const Ends& e) {
    if (e.own_child && e.child >= 0) ::close(e.child);
  }

  static std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }

  static void read_some(const pollfd& p, int& fd, std::string& text) {
    if (fd < 0 || p.revents == 0) return;
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return;
    if (n <= 0) {
      ::close(fd);
      fd = -1;
      return;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }

  void finish(int w) {
    Result r;
    r.signal = WIFSIGNALED(w) ? WTERMSIG(w) : 0;
    r.status = WIFEXITED(w) ? WEXITSTATUS(w) : 128 + r.signal;
    r.out = out();
    r.err = err();
    result_ = r;
  }

  TempDir files_;  // the captured streams and the input's text
  pid_t pid_ = -1;
  int input_ = -1;
  int out_pipe_ = -1;
  int err_pipe_ = -1;
  Stream::Kind out_kind_ = Stream::Kind::capture;
  Stream::Kind err_kind_ = Stream::Kind::capture;
  std::optional<Result> result_;
};

// Runs the program to its end.  Standard input is /dev/null unless the
// options say otherwise; output pipes are read while it runs.
inline Result run(const std::vector<std::string>& argv, const Options& o = {}) {
  Process p(argv, o);
  return p.run_to_end();
}

// The full path of a program found on PATH, or nothing.
inline std::optional<std::string> find_on_path(std::string_view program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view dirs(path);
  while (!dirs.empty()) {
    std::size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (dir.empty()) continue;
    std::string candidate = dir + "/" + std::string(program);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

}  // namespace pcoa_test
