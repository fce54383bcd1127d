// Helpers of the pcoa-plot tests: a scratch folder, running a program on
// files in it, and a small XML reader that refuses what is not well-formed.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.hpp"

namespace plot_test {

// A fresh folder for one test, with the files in it written and read by
// name.
class TempDir : public pcoa_test::TempDir {
 public:
  void write(std::string_view name, std::string_view content) const;
  std::string read(std::string_view name) const;
  bool exists(std::string_view name) const;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view content);

struct RunResult {
  int status = -1;  // the exit status, or 128 + signal number
  std::string out;
  std::string err;
};

// What the child sets up before the program starts.
struct ChildSetUp {
  long long file_size_limit = -1;  // bytes; -1: none
  std::vector<int> closed;         // standard descriptors to close
};

// Runs argv[0] with its arguments in folder cwd, standard input read from
// stdin_path, with the extra environment variables given.
RunResult run_program(const std::vector<std::string>& argv, const std::string& cwd,
                      const std::string& stdin_path = "/dev/null",
                      const std::map<std::string, std::string>& env = {},
                      const ChildSetUp& set_up = {});

// The full path of a program found on PATH, or nothing.
std::optional<std::string> find_on_path(std::string_view program);

// One element of a parsed document: its attributes, its child elements in
// order, and its character data (references resolved, children's left out).
struct Element {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<Element> children;
  std::string text;

  const std::string* attribute(std::string_view key) const;
  // attribute(key) as a number; fails the current test when it is missing.
  double number(std::string_view key) const;
  // Every element below this one (not itself), depth first, that has the
  // name, and the class when one is given.
  std::vector<const Element*> find(std::string_view name, std::string_view cls = {}) const;
  // The text of this element and of all elements below it.
  std::string all_text() const;
};

// Parses a whole XML document: an optional declaration, comments and
// processing instructions, exactly one root element.  Returns the root, or
// nothing with the reason in error.
std::optional<Element> parse_xml(std::string_view document, std::string& error);

}  // namespace plot_test
