// Whole runs for coverage-guided fuzzing on standard input.  The input is
// the contents of an input file, a NUL byte, then the answers typed at the
// console (with no NUL byte, it is all answers and no file exists).  Each
// input is one whole run of the program in a child process, shut in a fresh
// folder that holds only the file in.txt.  The parent then checks what a run
// must do whatever it is given:
//   - it ends in one of its four ways: status 0 with nothing on the error
//     stream, status 2 with one stop line, status 3 with a failure report;
//     status 1 belongs to signals, which nobody sends here;
//   - the console ends with a whole line;
//   - in.txt is left as it was, byte for byte;
//   - every file it leaves behind is one whose name the answers typed, and
//     ends with a whole line;
//   - no memory is allocated during the run;
//   - and no crash, sanitizer report or hang.
// A broken rule aborts the parent, which the fuzzer records as a crash.
//
// Replay one input:  pcoa_fuzz_run < input
// (PCOA_FUZZ_SHOW=1 also shows the console and the error stream of the run;
// in a build for coverage, PCOA_FUZZ_PROFILE=FILE gathers the runs' profile).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "run/driver.hpp"
#include "textio/ending.hpp"

extern "C" {
// Sanitizer run-time entries, present only in a sanitized build.
void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                  std::size_t),
                                              void (*free_hook)(const volatile void*))
    __attribute__((weak));
// Profile run-time entries, present only in a build for coverage.
int __llvm_profile_set_file_object(FILE* file, int merge) __attribute__((weak));
int __llvm_profile_write_file() __attribute__((weak));
}

namespace {

constexpr const char* INPUT_NAME = "in.txt";

[[noreturn]] void fault(const std::string& what, const std::string& detail = "") {
  std::fprintf(stderr, "run fuzzer: %s\n%s", what.c_str(), detail.c_str());
  if (!detail.empty() && detail.back() != '\n') std::fputc('\n', stderr);
  std::abort();
}

std::string read_fd(int fd) {
  std::string text;
  char buf[65536];
  off_t pos = 0;
  for (;;) {
    ssize_t n = pread(fd, buf, sizeof buf, pos);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    pos += n;
  }
  return text;
}

std::string read_all(int fd) {
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

int memfd_with(const std::string& text) {
  int fd = memfd_create("pcoa-run", 0);
  if (fd < 0) fault("memfd_create failed");
  if (!text.empty() && write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    fault("cannot fill a memfd");
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// --- the child: one run of the program -------------------------------------

std::atomic<long> allocations{0};
std::atomic<bool> counting{false};

void on_malloc(const volatile void*, std::size_t) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
}
void on_free(const volatile void*) {}

// A sanitizer that found a fault aborts; the program's own handler for the
// abort signal would turn that into an ordinary failure status.
void restore_abort() { signal(SIGABRT, SIG_DFL); }

[[noreturn]] void end_of_run(const pcoa::RunEnd& end) {
  counting = false;
  // The run ends without the exit handlers that would write the profile.
  if (__llvm_profile_write_file != nullptr) __llvm_profile_write_file();
  if (allocations.load() > 0) {
    char line[96];
    int n = std::snprintf(line, sizeof line, "run fuzzer: %ld allocations during the run\n",
                          allocations.load());
    if (write(STDERR_FILENO, line, static_cast<std::size_t>(n)) < 0) {
      // Nothing more can be said.
    }
    std::_Exit(125);
  }
  std::_Exit(end.status);
}

[[noreturn]] void run_child(const std::string& dir, int answers, int out, int err) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  dup2(answers, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  close(answers);
  close(out);
  close(err);
  // A coverage build merges the profile of every run into one file, opened
  // here while its name can still be reached.
  const char* profile = std::getenv("PCOA_FUZZ_PROFILE");
  if (profile != nullptr && __llvm_profile_set_file_object != nullptr) {
    int fd = open(profile, O_RDWR | O_CREAT, 0644);
    FILE* file = fd >= 0 ? fdopen(fd, "r+b") : nullptr;
    if (file != nullptr) __llvm_profile_set_file_object(file, 1);
  }
  if (chdir(dir.c_str()) != 0) std::_Exit(124);
  // Shut the run in its folder: whatever names the answers type, absolute
  // or with "..", nothing outside it is read, created or changed.
  if (chroot(".") != 0 && std::getenv("PCOA_FUZZ_NO_CHROOT") == nullptr) std::_Exit(123);
  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(restore_abort);
  // The C library sets up its time zone on first use; that is not the
  // program's allocation.
  tzset();
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  pcoa::set_run_end_hook_for_testing(end_of_run);
  pcoa::start_run();
  if (__sanitizer_install_malloc_and_free_hooks != nullptr) {
    __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
    counting = true;
  }
  pcoa::run_dialogue();
  pcoa::normal_end();
}

// --- the parent: the checks ------------------------------------------------

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool starts_with(const std::string& s, std::string_view p) {
  return s.compare(0, p.size(), p) == 0;
}
bool ends_with(const std::string& s, std::string_view p) {
  return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

bool whole_lines(const std::string& text) { return text.empty() || text.back() == '\n'; }

// A stop line: "STOP ", a text, " statement executed".
bool stop_line(const std::string& line) {
  const std::string_view head = "STOP ";
  const std::string_view tail = " statement executed";
  if (line.size() <= head.size() + tail.size()) return false;
  if (!starts_with(line, head) || !ends_with(line, tail)) return false;
  for (unsigned char c : line) {
    if (c < 32 || c >= 127) return false;
  }
  return true;
}

// The failure report: place and message, the stream, the marker, the
// direction.  A stored name may hold line feeds (typed as a backslash before
// a line end), so the stream line may run over several lines.
bool failure_report(const std::vector<std::string>& lines, std::size_t first) {
  static const char* const fixed[][2] = {
      {"open", "'new' file exists"},
      {"open", "null file name"},
      {"list in", "end of file"},
      {"read start", "end of file"},
      {"read start", "can't read file"},
      {"invalid integer", "read unexpected character"},
      {"invalid number", "incomprehensible list input"},
      {"bad repetition count", "incomprehensible list input"},
      {"exponent field", "incomprehensible list input"},
  };
  // Places whose message is the system's description of an error.
  static const char* const system_places[] = {"open", "list in", "write", "close"};
  if (lines.size() < first + 3) return false;
  const std::string& head = lines[first];
  bool ok = false;
  for (const auto& f : fixed) {
    if (head == std::string(f[0]) + ": " + f[1]) ok = true;
  }
  for (const char* p : system_places) {
    std::string prefix = std::string(p) + ": ";
    if (starts_with(head, prefix) && head.size() > prefix.size()) ok = true;
  }
  if (!ok) return false;
  const std::string& last = lines.back();
  if (last != "lately reading sequential formatted external IO" &&
      last != "lately writing sequential formatted external IO") {
    return false;
  }
  std::size_t end = lines.size() - 1;
  if (end - (first + 1) > 1 && lines[end - 1] == "last format: list io") --end;
  std::string state = lines[first + 1];
  for (std::size_t k = first + 2; k < end; ++k) state += "\n" + lines[k];
  for (int unit : {1, 2, 5, 6, 7, 9}) {
    std::string prefix = "apparent state: unit " + std::to_string(unit) + " ";
    if (state == prefix + "(unnamed)" || starts_with(state, prefix + "named ")) return true;
  }
  return false;
}

// The texts that the answers hold between delimiters, read as a delimited
// name is read from every apostrophe or double quote on: the same delimiter
// doubled stands for one, a line end is dropped, a backslash before a line
// end makes a line feed.  A name typed without delimiters is a part of the
// answers as they stand.
std::vector<std::string> delimited_texts(const std::string& answers) {
  std::vector<std::string> texts;
  const std::size_t n = answers.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char q = answers[i];
    if (q != '\'' && q != '"') continue;
    std::string text;
    for (std::size_t j = i + 1; j < n && text.size() < 200; ++j) {
      char c = answers[j];
      bool line_end = c == '\n' || (c == '\r' && j + 1 < n && answers[j + 1] == '\n');
      if (c == q) {
        if (j + 1 < n && answers[j + 1] == q) {
          text += q;
          ++j;
          continue;
        }
        break;
      }
      if (line_end) {
        if (c == '\r') ++j;
      } else if (c == '\\' && j + 1 < n &&
                 (answers[j + 1] == '\n' ||
                  (answers[j + 1] == '\r' && j + 2 < n && answers[j + 2] == '\n'))) {
        text += '\n';
        j += answers[j + 1] == '\r' ? 2 : 1;
      } else {
        text += c;
      }
    }
    texts.push_back(text);
  }
  return texts;
}

bool named_by(const std::string& name, const std::string& answers,
              const std::vector<std::string>& delimited) {
  if (answers.find(name) != std::string::npos) return true;
  for (const std::string& t : delimited) {
    if (t.find(name) != std::string::npos) return true;
  }
  return false;
}

std::map<std::string, std::string> files_in(const std::string& dir, bool& only_files) {
  std::map<std::string, std::string> files;
  only_files = true;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) fault("cannot list the run's folder");
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    std::string path = dir + "/" + name;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      only_files = false;
      files[name] = "";
      continue;
    }
    int fd = open(path.c_str(), O_RDONLY);
    files[name] = fd >= 0 ? read_all(fd) : "";
    if (fd >= 0) close(fd);
  }
  closedir(d);
  return files;
}

void remove_dir(const std::string& dir) {
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") unlinkat(dirfd(d), name.c_str(), 0);
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

std::string printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

int main() {
  std::string input = read_all(STDIN_FILENO);
  std::size_t nul = input.find('\0');
  bool has_file = nul != std::string::npos;
  std::string file_text = has_file ? input.substr(0, nul) : "";
  std::string answers = has_file ? input.substr(nul + 1) : input;

  const char* tmp = std::getenv("PCOA_FUZZ_TMP");
  std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/pcoa-run-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) fault("mkdtemp failed");
  std::string dir = buf.data();
  if (has_file) {
    int fd = open((dir + "/" + INPUT_NAME).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 ||
        write(fd, file_text.data(), file_text.size()) != static_cast<ssize_t>(file_text.size())) {
      fault("cannot write the input file");
    }
    close(fd);
  }

  int in_fd = memfd_with(answers);
  int out_fd = memfd_with("");
  int err_fd = memfd_with("");
  pid_t pid = fork();
  if (pid < 0) fault("fork failed");
  if (pid == 0) run_child(dir, in_fd, out_fd, err_fd);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) fault("waitpid failed");
  }
  std::string console = read_fd(out_fd);
  std::string errors = read_fd(err_fd);
  close(in_fd);
  close(out_fd);
  close(err_fd);
  bool only_files = true;
  std::map<std::string, std::string> after = files_in(dir, only_files);
  remove_dir(dir);

  if (std::getenv("PCOA_FUZZ_SHOW") != nullptr) {
    std::fprintf(stderr, "%s--- error stream ---\n%s--- status %d\n", console.c_str(),
                 errors.c_str(), WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1);
  }
  std::string detail = "--- error stream ---\n" + errors;
  if (WIFSIGNALED(wstatus)) {
    fault("the run died of signal " + std::to_string(WTERMSIG(wstatus)), detail);
  }
  int status = WEXITSTATUS(wstatus);
  if (status == 123) {
    fault("cannot shut the run in its folder (needs root, or PCOA_FUZZ_NO_CHROOT)");
  }
  if (status == 125) fault("memory was allocated during the run", detail);
  std::vector<std::string> lines = lines_of(errors);
  switch (status) {
    case pcoa::EXIT_NORMAL:
      if (!errors.empty()) fault("a normal end wrote to the error stream", detail);
      if (!ends_with(console, " End of program.\n")) fault("a normal end without its last line");
      break;
    case pcoa::EXIT_STOP:
      if (lines.size() != 1 || !whole_lines(errors) || !stop_line(lines[0])) {
        fault("a stop without its one stop line", detail);
      }
      break;
    case pcoa::EXIT_FAILURE_REPORT: {
      // A stop whose console could not be written out is followed by the
      // report of that write.
      std::size_t first = !lines.empty() && stop_line(lines[0]) ? 1 : 0;
      if (!whole_lines(errors) || !failure_report(lines, first)) {
        fault("a failure report out of shape", detail);
      }
      break;
    }
    default: fault("the run ended with status " + std::to_string(status), detail);
  }
  if (!whole_lines(console)) fault("the console ends inside a line");
  if (!only_files) fault("the run left something that is not a file");
  if (has_file) {
    auto it = after.find(INPUT_NAME);
    if (it == after.end()) fault("the input file is gone");
    if (it->second != file_text) fault("the input file was changed");
  }
  std::vector<std::string> delimited = delimited_texts(answers);
  for (const auto& [name, text] : after) {
    if (has_file && name == INPUT_NAME) continue;
    if (!named_by(name, answers, delimited)) {
      fault("a file that no answer names: " + printable(name));
    }
    if (!whole_lines(text)) fault("a file that ends inside a line: " + printable(name));
  }
  return 0;
}
