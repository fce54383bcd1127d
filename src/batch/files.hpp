// Writing the results: a folder made under a hidden name beside its place
// before the analysis (which proves that it can be made there) and filled
// as the results are made, then renamed into its place, so that a failed or
// interrupted run never leaves a folder that looks complete and never
// writes over one (with --replace, the old results stay whole until the new
// ones take their place in one step); and standard output, which receives
// whole lines only.
#pragma once

#include <array>
#include <atomic>
#include <string>
#include <string_view>

#include "platform/place.hpp"

namespace pcoa::batch {

// The files of a folder of results, in the order they are written;
// variables.tsv and fit.tsv only when asked for.
inline constexpr std::array<std::string_view, 7> RESULT_FILES = {
    "listing.txt",   "coordinates.tsv", "eigenvalues.tsv", "ordination.txt",
    "variables.tsv", "fit.tsv",         "summary.json"};

// The folder of results being made.  Made before any work is done: its
// parent must exist and take a new entry, the name must fit and be new or,
// with replace, a folder that holds nothing but pcoa-batch's results (fails
// with status 3).  Hidden folders that runs which no longer exist left in
// the parent are removed first.  Until put() the results lie in the hidden
// folder, which goes with what it holds when the folder is destroyed.
class OutputFolder {
 public:
  OutputFolder(const std::string& given, bool replace);
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // A new file in the hidden folder, open for writing (fails with status 3,
  // naming it as given).
  int create(const std::string& name) const;
  // Puts the folder in place.  An interrupt seen before fails with status 1.
  void put();

  const std::string& given() const { return given_; }
  bool replace() const { return replace_; }
  int into() const { return into_; }
  // What a failure leaves: "; nothing was written", or the old results.
  std::string kept() const;
  // The same after lines went to standard output: the folder was not made.
  std::string not_made() const;

 private:
  void discard();
  std::string given_;
  bool replace_;
  Place place_;
  int into_ = -1;  // the hidden folder, locked while this run holds it
  bool placed_ = false;
};

// One file of the folder, written in blocks as its text is made.  A failed
// write or an interrupt fails with the file's name as given, status 3 or 1.
class ResultFile {
 public:
  ResultFile(const OutputFolder& folder, std::string name);
  ~ResultFile();
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  void add(std::string_view text);
  // Writes what is left, to the disk too under --replace, and closes.
  void finish();

 private:
  void flush();
  const OutputFolder& folder_;
  std::string name_;
  int fd_ = -1;
  std::string buffer_;
};

// Standard output, given whole lines.  On a regular file a failed write is
// cut back to the last whole line; on a pipe each piece is written so that
// an interrupt leaves only whole lines in it.  When the reader has gone,
// the rest goes nowhere and reader_gone() says so; with nothing else to
// finish (others_to_finish false) the run ends at once, as a filter's does.
class StandardOutput {
 public:
  explicit StandardOutput(bool others_to_finish);
  void add(std::string_view lines);
  bool reader_gone() const { return gone_; }
  bool started() const { return written_ > 0; }

 private:
  void write_piece(std::string_view piece);
  bool others_;
  bool regular_ = false;
  bool pipe_ = false;
  long long start_ = -1;  // where the text begins in a regular file
  std::size_t written_ = 0;
  bool gone_ = false;
};

// Reads a whole file, or standard input for "-".
std::string read_file(const std::string& name, const std::atomic<bool>& interrupt);

}  // namespace pcoa::batch
