/*
 * Moves whole files between memory and descriptors with plain system calls, and matches label
 * lines to objects. Reading is bounded by READ_LIMIT, whatever kind of file is opened. Writing
 * goes through one loop shared by the new file and standard output. System errors become Failures,
 * and a descriptor opened here is closed before its Failure is thrown.
 */
#include "plot/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "plot/failure.hpp"

namespace pcoa::plot {

namespace {

std::string system_error(int error) { return std::strerror(error); }

// Writes everything to fd; the errno of the failure, or 0.
int write_all(int fd, std::string_view content) {
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    // write may accept only part of the content, so the loop goes on from where it stopped; a call
    // interrupted by a signal is simply repeated.
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

std::string read_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(STATUS_INPUT, "cannot read " + path + ": " + system_error(errno));
  // Zeroed so that, if fstat fails, the file does not look regular and only the limit in the read
  // loop applies.
  struct stat st {};
  // Opening a directory for reading succeeds, so it has to be turned away here.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    fail(STATUS_INPUT, "cannot read " + path + ": " + system_error(EISDIR));
  }
  auto too_large = [&] {
    ::close(fd);
    fail(STATUS_INPUT, path + ": larger than " + std::to_string(READ_LIMIT >> 20) +
                           " MiB, more than any coordinates file holds");
  };
  // A regular file that is too big is refused before any of it is read.
  if (S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) > READ_LIMIT) {
    too_large();
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    // Pipes and devices report no useful size, so the limit is tested again before each read. At
    // most one buffer beyond it is ever held.
    if (content.size() > READ_LIMIT) too_large();
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may change errno.
      int error = errno;
      ::close(fd);
      fail(STATUS_INPUT, "cannot read " + path + ": " + system_error(error));
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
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

void write_new_file(const std::string& path, std::string_view content) {
  // O_EXCL makes the existence test and the creation one step, so a file appearing in between
  // cannot be overwritten.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    int error = errno;
    if (error == EEXIST) {
      fail(STATUS_OUTPUT, path + " exists already: pcoa-plot never writes over a file");
    }
    fail(STATUS_OUTPUT, "cannot create " + path + ": " + system_error(error));
  }
  int error = write_all(fd, content);
  // close can report a delayed write error, which counts as a failure too; an earlier error from
  // write_all takes precedence.
  if (::close(fd) != 0 && error == 0) error = errno;
  // Removing the path is right only because the exclusive open proved that this call created it.
  if (error != 0) {
    ::unlink(path.c_str());
    fail(STATUS_OUTPUT, "cannot write " + path + ": " + system_error(error));
  }
}

void write_standard_output(std::string_view content) {
  int error = write_all(STDOUT_FILENO, content);
  if (error != 0)
    fail(STATUS_OUTPUT, "cannot write the picture to standard output: " + system_error(error));
}

}  // namespace pcoa::plot
