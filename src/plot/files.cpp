/*
 * Loads input files whole into memory, splits label text into one string per object, and puts the
 * finished picture on disk or on standard output. read_file and read_beside differ in how they
 * open a path and what they accept, then share read_all, which enforces read_limit and refuses NUL
 * bytes. OutputFile works in two steps: its constructor refuses an unusable name early, and write
 * later fills a hidden file and moves it into place. Reading and writing both consult the flag of
 * ending_signal_seen, so that a signal ends the run through a Failure.
 */
#include "plot/files.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/signals.hpp"
#include "plot/failure.hpp"

namespace pcoa::plot {

namespace {

std::string system_error(int error) { return std::strerror(error); }

[[noreturn]] void interrupted() { fail(STATUS_INTERRUPTED, "interrupted; nothing was written"); }

}  // namespace

std::size_t read_limit() {
  // sysconf gives -1 for a value it cannot tell, and 4 GiB is then assumed. The smallest of memory
  // and the two process limits counts: 8 GiB under a 1 GiB limit gives 512 MiB.
  const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGE_SIZE);
  unsigned long long memory = pages > 0 && page > 0 ? static_cast<unsigned long long>(pages) *
                                                          static_cast<unsigned long long>(page)
                                                    : 1ULL << 32;
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      memory = std::min<unsigned long long>(memory, limit.rlim_cur);
    }
  }
  return static_cast<std::size_t>(memory / 2);
}

namespace {

// Reads the open descriptor fd of path to its end and closes it.
std::string read_all(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    fail(STATUS_INPUT, "cannot read " + path + ": " + system_error(EISDIR));
  }
  const std::size_t limit = read_limit();
  auto too_large = [&] {
    ::close(fd);
    fail(STATUS_INPUT, path + ": larger than " + std::to_string(limit >> 20) +
                           " MiB, half the memory of this machine or of this run's limit, "
                           "more than it can draw from");
  };
  const bool regular = S_ISREG(st.st_mode);
  if (regular && static_cast<unsigned long long>(st.st_size) > limit) too_large();
  // A regular file is read into room for its size and one byte more, to see
  // its end; anything else into room that doubles as it fills.
  std::string content;
  // For a file of 100 bytes the buffer has 101, so the first read can leave a byte free and the
  // next one returns 0 at the end without the buffer having to grow.
  content.resize(regular ? static_cast<std::size_t>(st.st_size) + 1 : std::size_t{65536});
  std::size_t used = 0;
  for (;;) {
    if (used == content.size()) {
      if (used > limit) too_large();
      // The buffer must grow here, since a read into no room returns 0 and would pass for the end
      // of the file. The cap of limit + 1 leaves one byte to show that the input exceeds the
      // limit, while exactly limit bytes are accepted.
      content.resize(std::min(2 * used, limit + 1));
    }
    const ssize_t n = ::read(fd, content.data() + used, content.size() - used);
    if (n < 0) {
      // A signal that does not end the run merely restarts the read.
      if (errno == EINTR && !ending_signal_seen().load()) continue;
      // Kept before close, which may change errno.
      const int error = errno;
      ::close(fd);
      if (error == EINTR) interrupted();
      fail(STATUS_INPUT, "cannot read " + path + ": " + system_error(error));
    }
    if (n == 0) break;
    // Searches only the bytes just read, but counts the position from the start of the content, so
    // the message gives the offset in the file.
    const void* nul = std::memchr(content.data() + used, '\0', static_cast<std::size_t>(n));
    if (nul != nullptr) {
      const auto at = static_cast<std::size_t>(static_cast<const char*>(nul) - content.data());
      ::close(fd);
      fail(STATUS_INPUT, path + ": a NUL byte at byte " + std::to_string(at + 1) +
                             ": not a text file, as every coordinates, labels or metadata file is");
    }
    used += static_cast<std::size_t>(n);
    if (used > limit) too_large();
  }
  ::close(fd);
  content.resize(used);
  return content;
}

}  // namespace

std::string read_file(const std::string& path) {
  // Without O_NONBLOCK, opening a named pipe waits for its writer, so a path named by the user may
  // be a pipe.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(STATUS_INPUT, "cannot read " + path + ": " + system_error(errno));
  return read_all(fd, path);
}

std::optional<std::string> read_beside(const std::string& path, std::string& trouble) {
  trouble.clear();
  // Opened without waiting, so that a named pipe with no writer does not
  // hold the run, and read only when it is a regular file.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file leaves trouble empty, which is how the caller tells it from a name that is
    // taken but cannot be used.
    if (errno != ENOENT) trouble = system_error(errno);
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    trouble = system_error(errno);
  } else if (!S_ISREG(st.st_mode)) {
    trouble = "not a regular file";
  }
  if (!trouble.empty()) {
    ::close(fd);
    return std::nullopt;
  }
  // The size limit and the NUL check still apply, so a regular file can end in a Failure here
  // rather than in trouble.
  return read_all(fd, path);
}

std::string beside(std::string_view path, std::string_view name) {
  // Keeps everything up to the last slash: "out/a.txt" gives "out/". A path without a slash leaves
  // the folder empty, and the name is then relative to the current directory.
  std::string_view folder = path;
  while (!folder.empty() && folder.back() != '/') folder.remove_suffix(1);
  return std::string(folder) + std::string(name);
}

std::vector<std::string> parse_labels(std::string_view name, std::string_view text, int objects) {
  std::vector<std::string> labels;
  std::size_t start = 0;
  std::size_t number = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number;
    // An empty line among the first objects lines is a valid, empty label. The carriage return is
    // already gone, so a trailing line of only a line end counts as empty in either style.
    if (static_cast<int>(number) <= objects) {
      labels.emplace_back(line);
    } else if (!line.empty()) {
      fail(STATUS_INPUT, std::string(name) + ":" + std::to_string(number) +
                             ": more labels than the " + std::to_string(objects) +
                             " objects of the coordinates file");
    }
    start = end + 1;
  }
  if (static_cast<int>(labels.size()) < objects) {
    fail(STATUS_INPUT, std::string(name) + ": " + std::to_string(labels.size()) +
                           " lines for the " + std::to_string(objects) +
                           " objects of the coordinates file");
  }
  return labels;
}

OutputFile::OutputFile(const std::string& path, bool replace) : path_(path), replace_(replace) {
  if (int error = place_.open(path); error != 0) {
    fail(STATUS_OUTPUT, "cannot create " + path + ": " + system_error(error));
  }
  const Occupant there = place_.occupant();
  if (there == Occupant::none) return;
  if (!replace) {
    fail(STATUS_OUTPUT, path +
                            " exists already: pcoa-plot never writes over a file; choose a new "
                            "name, or give --replace to put the new picture in its place");
  }
  if (there != Occupant::file) {
    fail(STATUS_OUTPUT, path +
                            " is not a file: --replace puts a new picture only in the place "
                            "of a file");
  }
}

void OutputFile::write(std::string_view content) const {
  const std::atomic<bool>& stop = ending_signal_seen();
  const int folder = place_.folder();
  const char* hidden = place_.hidden().c_str();
  // O_EXCL refuses a hidden name that already exists, and this failure leaves before the unlinkat
  // below, so a file this call did not create is not removed.
  int fd = ::openat(folder, hidden, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) fail(STATUS_OUTPUT, "cannot create " + path_ + ": " + system_error(errno));
  int error = write_all(fd, content, &stop);
  // The old picture goes only once the new one is on the disk.
  if (error == 0 && replace_ && ::fsync(fd) != 0 && errno != EINVAL) error = errno;
  // Some file systems report a failed write only at close. Each step keeps an earlier error, so
  // the message names the first cause.
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  // The last look at the flag before the rename: a signal that came after the final write still
  // leaves the name untouched.
  if (error == 0 && stop.load()) error = EINTR;
  bool old_at_hidden = false;
  if (error == 0) error = place_.put(replace_, false, old_at_hidden);
  if (error == 0) {
    // Syncing the folder makes the rename itself last through a crash; the picture is in place by
    // now, so no error is raised from here.
    if (replace_) place_.sync_folder();
    return;
  }
  ::unlinkat(folder, hidden, 0);
  if (error == EINTR) interrupted();
  // The constructor found the name free, but another file can take it before the rename.
  if (error == EEXIST) {
    fail(STATUS_OUTPUT,
         path_ + " appeared while the picture was drawn: nothing was written over it");
  }
  fail(STATUS_OUTPUT, "cannot write " + path_ + ": " + system_error(error));
}

void write_standard_output(std::string_view content) {
  const int error = write_all(STDOUT_FILENO, content, &ending_signal_seen());
  if (error == EPIPE) end_as_closed_pipe();
  if (error == EINTR) interrupted();
  if (error != 0) {
    fail(STATUS_OUTPUT, "cannot write the picture to standard output: " + system_error(error));
  }
}

}  // namespace pcoa::plot
