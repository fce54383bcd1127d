// Reading the input files whole and writing the picture.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/place.hpp"

namespace pcoa::plot {

// The most read_file takes from one file: half the memory this run may
// have (the machine's, or less under a process limit).  pcoa-batch needs
// 48 n^2 bytes to analyse n objects and writes at most n (n - 1)
// coordinates of at most 25 characters, about half of that, so the
// coordinates of every analysis this machine can run are read, with room
// left for the numbers read from them.
std::size_t read_limit();

// The whole content of a file; a Failure (input error) when it cannot be
// read, holds more than read_limit() bytes, or holds a NUL byte, which no
// text file of these programs does (an endless device, say).
std::string read_file(const std::string& path);

// A file that goes with the input, found beside it rather than named: its
// content when it is a regular file, read as read_file reads; nothing when
// no file has that name.  When something else has the name (a named pipe,
// a device, a looping link, a path too long) it is left alone, unopened or
// unread, and trouble receives why.
std::optional<std::string> read_beside(const std::string& path, std::string& trouble);

// The path of a file of the given name in the folder of path.
std::string beside(std::string_view path, std::string_view name);

// Line i of the labels text labels object i.  There must be a line for
// every object; lines after the last object must be empty.  Throws a
// Failure (input error) otherwise.
std::vector<std::string> parse_labels(std::string_view name, std::string_view text, int objects);

// The file the picture goes to, checked before anything is read: the
// folder that is to hold it must exist, and the name must be new or, with
// replace, a file.  The picture is written complete under a hidden name
// beside it, then renamed into place, so that the name holds the old
// picture or the whole new one, never a part; anything of that name is
// left untouched without replace.  Failures are output errors; an ending
// signal seen before the rename removes the hidden file and ends with
// status 1.
class OutputFile {
 public:
  OutputFile(const std::string& path, bool replace);
  void write(std::string_view content) const;

 private:
  std::string path_;
  bool replace_;
  Place place_;
};

// Writes content to standard output; a Failure (output error) when that
// fails.  When its reader has gone, the run ends as a filter's does
// (quietly, by SIGPIPE).
void write_standard_output(std::string_view content);

}  // namespace pcoa::plot
