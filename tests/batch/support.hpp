// Running pcoa-batch and pcoa from a test: a command with its standard
// input from a file or text, its output and error streams captured, its
// exit status; temporary folders; reading files back.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace batch_test {

inline const std::string DATA = PCOA_BATCH_DATA;
inline const std::string BATCH = PCOA_BATCH_BINARY;
inline const std::string CONSOLE = PCOA_BINARY;

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void spill(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A new folder under /tmp, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/pcoa-batch-test-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // The names in the folder, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path_)) {
      out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::string path_;
};

struct Result {
  int status = -1;  // the exit status; 128 + signal for a signal
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string cwd;         // empty: the test's own
  std::string input_text;  // standard input, when input_file is empty
  std::string input_file;
  long file_size_limit = -1;  // bytes, for a full-disk stand-in
};

// Runs argv[0] with its arguments and waits for it.
inline Result run(const std::vector<std::string>& argv, const RunOptions& o = {}) {
  TempDir io;
  const std::string in = o.input_file.empty() ? io / "stdin" : o.input_file;
  if (o.input_file.empty()) spill(in, o.input_text);
  // The error stream is a pipe, which a file-size limit does not touch;
  // its messages are short enough for the pipe to hold them all.
  int err[2];
  if (pipe(err) != 0) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(120);
    int i = open(in.c_str(), O_RDONLY);
    int out = open((io / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(i, 0);
    dup2(out, 1);
    dup2(err[1], 2);
    close(err[0]);
    close(err[1]);
    if (o.file_size_limit >= 0) {
      struct rlimit r {
        static_cast<rlim_t>(o.file_size_limit), static_cast<rlim_t>(o.file_size_limit)
      };
      setrlimit(RLIMIT_FSIZE, &r);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(121);
  }
  close(err[1]);
  Result r;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(err[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    r.err.append(buffer, static_cast<std::size_t>(n));
  }
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = slurp(io / "stdout");
  return r;
}

inline Result batch(std::vector<std::string> args, const RunOptions& o = {}) {
  args.insert(args.begin(), BATCH);
  return run(args, o);
}

// The console program's results file for the answers, run in dir where the
// input file lies; the answers name the results file "results.txt".
inline std::string console_results(const std::string& dir, const std::string& answers,
                                   int* status = nullptr) {
  RunOptions o;
  o.cwd = dir;
  o.input_text = answers;
  Result r = run({CONSOLE}, o);
  if (status != nullptr) *status = r.status;
  return slurp(dir + "/results.txt");
}

inline bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace batch_test
