// Starts the built program in a folder with a pipe for its answers, and
// reads back what it wrote.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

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

inline std::string make_temp_dir() {
  char pattern[] = "/tmp/pcoa-run-XXXXXX";
  char* dir = mkdtemp(pattern);
  return dir != nullptr ? dir : "";
}

// One run of the program in dir; stdout and stderr go to files in dir/..
class ProgramRun {
 public:
  explicit ProgramRun(std::string dir) : dir_(std::move(dir)) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(120);
      int out = open((dir_ + ".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open((dir_ + ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fds[0], 0);
      dup2(out, 1);
      dup2(err, 2);
      close(fds[1]);
      execl(PCOA_BINARY, "pcoa", static_cast<char*>(nullptr));
      _exit(121);
    }
    close(fds[0]);
    answers_ = fds[1];
  }
  ~ProgramRun() {
    if (answers_ >= 0) close(answers_);
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  void answer(const std::string& text) {
    if (write(answers_, text.data(), text.size()) < 0) std::abort();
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
  void signal(int sig) const { kill(pid_, sig); }
  // The exit status, or -1 when the process ended by a signal.
  int status() {
    int w = 0;
    waitpid(pid_, &w, 0);
    waited_ = true;
    return WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  }

 private:
  std::string dir_;
  pid_t pid_ = -1;
  int answers_ = -1;
  bool waited_ = false;
};

}  // namespace pcoa_e2e
