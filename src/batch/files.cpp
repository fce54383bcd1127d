/*
 * Writes results to a new folder or to standard output and reads input whole, with system calls
 * used directly so that short and failed writes are noticed. check_new_folder gives an early
 * answer, but write_folder does not rely on it: it fills a hidden folder beside the target and
 * lets the final rename refuse a name taken in the meantime. Errors leave as a Failure carrying
 * the system's message, and the interrupt flag is polled between files and between reads.
 */
#include "batch/files.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "batch/failure.hpp"

namespace pcoa::batch {

namespace {

std::string why(int err) { return std::strerror(err); }

// Writes all of text to fd; returns 0 or the error number, and in written
// how many bytes went out.
int write_all(int fd, const std::string& text, std::size_t& written) {
  // write may take only part of the text, so each round goes on from written. The count also holds
  // after a failure, and write_stdout relies on it to cut the file.
  written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that returns 0 sets no errno and could repeat for ever, so it is reported as an I/O
    // error.
    if (n == 0) return EIO;
    written += static_cast<std::size_t>(n);
  }
  return 0;
}

std::string without_trailing_slashes(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string parent_of(const std::string& dir) {
  std::size_t slash = dir.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return dir.substr(0, slash);
}

std::string base_of(const std::string& dir) {
  std::size_t slash = dir.rfind('/');
  return slash == std::string::npos ? dir : dir.substr(slash + 1);
}

// Removes the files of a temporary folder and the folder.
void remove_partial(const std::string& tmp, const FileTexts& files) {
  for (const auto& f : files) ::unlink((tmp + "/" + f.first).c_str());
  ::rmdir(tmp.c_str());
}

}  // namespace

void check_new_folder(const std::string& given) {
  const std::string dir = without_trailing_slashes(given);
  struct stat st {};
  // lstat does not follow links, so even a dangling link of that name counts as existing. The stat
  // below does follow them, so the parent may be a link to a folder.
  if (::lstat(dir.c_str(), &st) == 0) {
    fail(STATUS_INPUT,
         given + ": exists already; pcoa-batch never writes over it, choose a new name");
  }
  const std::string parent = parent_of(dir);
  if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    fail(STATUS_INPUT,
         given + ": the folder " + parent + " that should hold it does not exist; make it first");
  }
}

void write_folder(const std::string& given, const FileTexts& files,
                  const std::atomic<bool>& interrupt) {
  const std::string dir = without_trailing_slashes(given);
  // Sharing the target's parent folder lets the results be moved by a plain rename. In process
  // 4711, out/res/ is built as out/.res.partial-4711.
  const std::string tmp =
      parent_of(dir) + "/." + base_of(dir) + ".partial-" + std::to_string(::getpid());
  if (::mkdir(tmp.c_str(), 0777) != 0) {
    fail(STATUS_INPUT, tmp + ": cannot make the folder: " + why(errno));
  }
  for (const auto& [name, text] : files) {
    const std::string path = tmp + "/" + name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      // errno is saved first, because the calls in remove_partial may change it.
      int err = errno;
      remove_partial(tmp, files);
      fail(STATUS_INPUT, dir + "/" + name + ": cannot create: " + why(err));
    }
    std::size_t written = 0;
    int err = write_all(fd, text, written);
    // close can report a write error that came late; it counts unless write_all has already
    // failed.
    if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
    if (err != 0) {
      remove_partial(tmp, files);
      fail(STATUS_INPUT, dir + "/" + name + ": write failed: " + why(err) +
                             "; nothing was kept, make room and run again");
    }
    if (interrupt.load()) {
      remove_partial(tmp, files);
      fail(STATUS_INTERRUPTED, "interrupted; nothing was written");
    }
  }
  // RENAME_NOREPLACE makes the kernel refuse an existing target as part of the rename itself, so
  // nothing can appear between a check and the move.
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, dir.c_str(), RENAME_NOREPLACE) != 0) {
    int err = errno;
    remove_partial(tmp, files);
    if (err == EEXIST) {
      fail(STATUS_INPUT, given + ": appeared while the run went on; nothing was written over it");
    }
    fail(STATUS_INPUT, given + ": cannot put the results in place: " + why(err));
  }
}

void write_stdout(const std::string& text) {
  struct stat st {};
  const bool regular = ::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode);
  const off_t start = regular ? ::lseek(STDOUT_FILENO, 0, SEEK_CUR) : -1;
  std::size_t written = 0;
  int err = write_all(STDOUT_FILENO, text, written);
  if (err == 0) return;
  if (regular && start >= 0) {
    // Cut a regular file back to the last whole line written.
    std::size_t keep = written;
    while (keep > 0 && text[keep - 1] != '\n') --keep;
    // If output began at offset 100 and writing ab, newline, cd, newline failed after 5 bytes,
    // keep goes back to 3 and the file is cut to 103 bytes.
    if (::ftruncate(STDOUT_FILENO, start + static_cast<off_t>(keep)) == 0) {
      ::lseek(STDOUT_FILENO, start + static_cast<off_t>(keep), SEEK_SET);
    }
  }
  fail(STATUS_INPUT, "standard output: write failed: " + why(err));
}

std::string read_file(const std::string& name, const std::atomic<bool>& interrupt) {
  int fd = name == "-" ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(STATUS_INPUT, name + ": cannot open: " + why(errno));
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    fail(STATUS_INPUT, name + ": is a folder; give a file");
  }
  std::string text;
  if (S_ISREG(st.st_mode) && st.st_size > 0) text.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // The flag is tested before EINTR is retried, so a signal that breaks off a blocked read ends
    // the run instead of starting another read.
    if (interrupt.load()) fail(STATUS_INTERRUPTED, "interrupted; nothing was written");
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(STATUS_INPUT, name + ": cannot read: " + why(errno));
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (fd != STDIN_FILENO) ::close(fd);
  return text;
}

}  // namespace pcoa::batch
