// Helpers of the pcoa-plot tests: a scratch folder, running a program on
// files in it, and a small XML reader that refuses what is not well-formed.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>

#include "support/files.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace plot_test {

// A fresh folder for one test, with the files in it written and read by
// name.
using TempDir = pcoa_test::TempDir;

using pcoa_test::read_file;
using pcoa_test::write_file;

using RunResult = pcoa_test::Result;

// What the child sets up before the program starts.
struct ChildSetUp {
  long long file_size_limit = -1;  // bytes; -1: none
  std::vector<int> closed;         // standard descriptors to close
};

// Runs argv[0] with its arguments in folder cwd, standard input read from
// stdin_path, with the extra environment variables given.
inline RunResult run_program(const std::vector<std::string>& argv, const std::string& cwd,
                             const std::string& stdin_path = "/dev/null",
                             const std::map<std::string, std::string>& env = {},
                             const ChildSetUp& set_up = {}) {
  pcoa_test::Options o;
  o.cwd = cwd;
  o.in = pcoa_test::Stream::file(stdin_path);
  o.env = env;
  if (set_up.file_size_limit >= 0) o.limits = {{RLIMIT_FSIZE, set_up.file_size_limit}};
  o.closed = set_up.closed;
  return pcoa_test::run(argv, o);
}

using pcoa_test::find_on_path;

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
