// Runs every whole-run case under tests/e2e/cases: the built program in a
// fresh folder, the answers on standard input, and the console, the error
// stream, the exit status and every file left behind compared with what the
// case expects.
//
// A case file is a list of sections, each opened by a line "=== WORD ARGS":
//   === stdin [noeol]      the answers (no section: standard input is empty);
//                          noeol: the last line has no line end
//   === file NAME          an input file created before the run
//   === dir NAME           a folder created before the run
//   === symlink NAME TARGET
//   === fsize BYTES        a file-size limit for the run
//   === stdout-to PATH     standard output goes to PATH (e.g. /dev/full)
//   === status N           the expected exit status
//   === stdout / stderr    the expected console / error stream
//   === out NAME           a file expected after the run, with its contents
//   === absent NAME        a name that must not exist after the run
// Besides the input files and the expected ones, nothing may be left behind.
// Lines starting with "#" before the first section are comments.  In the
// expected texts, <name:TEXT> stands for TEXT filled with blanks to 79
// characters, <blanks:N> for N blanks, and <time> matches any 10 characters
// of digits, blanks, points and minus signs (an elapsed time); <any> at the
// end of an expected line matches whatever the rest of the line holds.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

struct Case {
  std::string path;
  bool has_stdin = false;
  bool stdin_noeol = false;
  std::string stdin_text;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> dirs;
  std::vector<std::pair<std::string, std::string>> links;
  long long fsize = -1;
  std::string stdout_to;
  int status = 0;
  bool has_stdout = false;
  std::string out;
  bool has_stderr = false;
  std::string err;
  std::vector<std::pair<std::string, std::string>> outputs;
  std::vector<std::string> absent;
};

using pcoa_test::read_file;
using pcoa_test::write_file;

// Expands <name:TEXT> and <blanks:N>; <time> is kept for the matcher.
std::string expand(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 6, "<name:") == 0) {
      std::size_t end = text.find('>', i);
      std::string name = text.substr(i + 6, end - i - 6);
      name.resize(79, ' ');
      out += name;
      i = end + 1;
    } else if (text.compare(i, 8, "<blanks:") == 0) {
      std::size_t end = text.find('>', i);
      out.append(std::stoul(text.substr(i + 8, end - i - 8)), ' ');
      i = end + 1;
    } else {
      out += text[i++];
    }
  }
  return out;
}

bool matches(const std::string& expected, const std::string& actual) {
  std::size_t e = 0;
  std::size_t a = 0;
  while (e < expected.size()) {
    if (expected.compare(e, 5, "<any>") == 0) {
      while (a < actual.size() && actual[a] != '\n') ++a;
      e += 5;
      continue;
    }
    if (expected.compare(e, 6, "<time>") == 0) {
      if (a + 10 > actual.size()) return false;
      for (std::size_t k = 0; k < 10; ++k) {
        char c = actual[a + k];
        if (!(c == ' ' || c == '.' || c == '-' || (c >= '0' && c <= '9'))) return false;
      }
      e += 6;
      a += 10;
      continue;
    }
    if (a >= actual.size() || expected[e] != actual[a]) return false;
    ++e;
    ++a;
  }
  return a == actual.size();
}

Case parse(const std::string& path) {
  Case c;
  c.path = path;
  std::istringstream in(read_file(path));
  std::string line;
  std::string* target = nullptr;
  while (std::getline(in, line)) {
    if (line.rfind("=== ", 0) == 0) {
      std::istringstream words(line.substr(4));
      std::string word;
      std::string arg;
      std::string arg2;
      words >> word >> arg >> arg2;
      target = nullptr;
      if (word == "stdin") {
        c.has_stdin = true;
        c.stdin_noeol = arg == "noeol";
        target = &c.stdin_text;
      } else if (word == "file") {
        c.files.emplace_back(arg, "");
        target = &c.files.back().second;
      } else if (word == "dir") {
        c.dirs.push_back(arg);
      } else if (word == "symlink") {
        c.links.emplace_back(arg, arg2);
      } else if (word == "fsize") {
        c.fsize = std::stoll(arg);
      } else if (word == "stdout-to") {
        c.stdout_to = arg;
      } else if (word == "status") {
        c.status = std::stoi(arg);
      } else if (word == "stdout") {
        c.has_stdout = true;
        target = &c.out;
      } else if (word == "stderr") {
        c.has_stderr = true;
        target = &c.err;
      } else if (word == "out") {
        c.outputs.emplace_back(arg, "");
        target = &c.outputs.back().second;
      } else if (word == "absent") {
        c.absent.push_back(arg);
      } else {
        ADD_FAILURE() << path << ": unknown section " << word;
      }
      continue;
    }
    if (target != nullptr) {
      *target += line;
      *target += '\n';
    }
  }
  return c;
}


std::set<std::string> list_dir(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.insert(n);
    }
    closedir(d);
  }
  return names;
}

// Compares line by line so that a failure names the first differing line.
void expect_text(const std::string& what, const std::string& expected, const std::string& actual) {
  std::string want = expand(expected);
  if (matches(want, actual)) return;
  std::istringstream w(want);
  std::istringstream a(actual);
  std::string wl;
  std::string al;
  int line = 0;
  for (;;) {
    ++line;
    bool more_w = static_cast<bool>(std::getline(w, wl));
    bool more_a = static_cast<bool>(std::getline(a, al));
    if (!more_w && !more_a) break;
    if (!more_w || !more_a || !matches(wl, al)) {
      ADD_FAILURE() << what << " differs at line " << line << "\n  expected: ["
                    << (more_w ? wl : "<end>") << "]\n  actual:   [" << (more_a ? al : "<end>")
                    << "]\n--- whole actual ---\n"
                    << actual;
      return;
    }
  }
  ADD_FAILURE() << what << " differs (line ends)\n--- whole actual ---\n" << actual;
}

void run_case(const std::string& path) {
  Case c = parse(path);
  // The run's folder, and beside it the console's files.
  pcoa_test::TempDir run_folder;
  pcoa_test::TempDir aux_folder;
  const std::string dir = run_folder.path();
  const std::string aux = aux_folder.path();
  for (const auto& d : c.dirs) mkdir((dir + "/" + d).c_str(), 0755);
  for (const auto& [name, text] : c.files) write_file(dir + "/" + name, text);
  for (const auto& [name, target] : c.links) {
    ASSERT_EQ(symlink(target.c_str(), (dir + "/" + name).c_str()), 0);
  }
  std::set<std::string> before = list_dir(dir);
  if (c.stdin_noeol && !c.stdin_text.empty()) c.stdin_text.pop_back();
  write_file(aux + "/stdin", c.stdin_text);

  pcoa_test::Options o;
  o.cwd = dir;
  o.in = c.has_stdin ? pcoa_test::Stream::file(aux + "/stdin") : pcoa_test::Stream::null();
  o.out = pcoa_test::Stream::file(c.stdout_to.empty() ? aux + "/stdout" : c.stdout_to);
  o.err = pcoa_test::Stream::file(aux + "/stderr");
  if (c.fsize >= 0) o.limits = {{RLIMIT_FSIZE, c.fsize}};
  o.alarm = 120;
  pcoa_test::Result r = pcoa_test::run({PCOA_BINARY}, o);
  ASSERT_TRUE(r.exited()) << "ended by signal " << r.signal;
  EXPECT_EQ(r.status, c.status);
  if (c.has_stdout) expect_text("stdout", c.out, read_file(aux + "/stdout"));
  if (c.has_stderr) {
    expect_text("stderr", c.err, read_file(aux + "/stderr"));
  } else {
    EXPECT_EQ(read_file(aux + "/stderr"), "");
  }
  std::set<std::string> allowed = before;
  for (const auto& [name, text] : c.outputs) {
    struct stat st {};
    if (lstat((dir + "/" + name).c_str(), &st) != 0) {
      ADD_FAILURE() << "expected file " << name << " is missing";
      continue;
    }
    expect_text("file " + name, text, read_file(dir + "/" + name));
    allowed.insert(name);
  }
  for (const auto& name : c.absent) {
    struct stat st {};
    EXPECT_NE(lstat((dir + "/" + name).c_str(), &st), 0) << name << " must not exist";
  }
  for (const auto& name : list_dir(dir)) {
    EXPECT_TRUE(allowed.count(name) > 0) << "unexpected file left behind: " << name;
  }
}

class CaseTest : public testing::Test {
 public:
  explicit CaseTest(std::string path) : path_(std::move(path)) {}
  void TestBody() override { run_case(path_); }

 private:
  std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::vector<std::string> cases;
  if (DIR* d = opendir(PCOA_CASES_DIR)) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 5 && n.substr(n.size() - 5) == ".case") cases.push_back(n);
    }
    closedir(d);
  }
  std::sort(cases.begin(), cases.end());
  for (const auto& name : cases) {
    std::string path = std::string(PCOA_CASES_DIR) + "/" + name;
    std::string test = name.substr(0, name.size() - 5);
    std::replace(test.begin(), test.end(), '-', '_');
    testing::RegisterTest("Case", test.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                          [path]() -> testing::Test* { return new CaseTest(path); });
  }
  return RUN_ALL_TESTS();
}
