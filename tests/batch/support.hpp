// Running pcoa-batch and pcoa from a test: a command with its standard
// input from a file or text, its output and error streams captured, its
// exit status; temporary folders; reading files back.
#pragma once

#include "support/files.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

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

inline std::string slurp(const std::string& path) { return pcoa_test::read_file(path); }
inline void spill(const std::string& path, const std::string& text) {
  pcoa_test::write_file(path, text);
}

using pcoa_test::TempDir;
using Result = pcoa_test::Result;

struct RunOptions {
  std::string cwd;         // empty: the test's own
  std::string input_text;  // standard input, when input_file is empty
  std::string input_file;
  long file_size_limit = -1;  // bytes, for a full-disk stand-in
};

// Runs argv[0] with its arguments and waits for it.  The error stream is a
// pipe, which a file-size limit does not touch.
inline Result run(const std::vector<std::string>& argv, const RunOptions& o = {}) {
  pcoa_test::Options p;
  p.cwd = o.cwd;
  p.in = o.input_file.empty() ? pcoa_test::Stream::text(o.input_text)
                              : pcoa_test::Stream::file(o.input_file);
  p.err = pcoa_test::Stream::pipe();
  if (o.file_size_limit >= 0) p.limits = {{RLIMIT_FSIZE, o.file_size_limit}};
  return pcoa_test::run(argv, p);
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

using pcoa_test::exists;

}  // namespace batch_test
