#include "platform/place.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pcoa {

int Place::open(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const std::size_t slash = p.rfind('/');
  parent_ = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  name_ = slash == std::string::npos ? p : p.substr(slash + 1);
  hidden_ = "." + name_ + ".partial-" + std::to_string(::getpid());
  folder_ = ::open(parent_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return folder_ < 0 ? errno : 0;
}

Place::~Place() {
  if (folder_ >= 0) ::close(folder_);
}

Occupant Place::occupant() const {
  struct stat st {};
  if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Occupant::none : Occupant::other;
  }
  if (S_ISREG(st.st_mode)) return Occupant::file;
  if (S_ISDIR(st.st_mode)) return Occupant::folder;
  return Occupant::other;
}

int Place::put(bool replace, bool is_folder, bool& old_at_hidden) const {
  old_at_hidden = false;
  const char* from = hidden_.c_str();
  const char* to = name_.c_str();
  if (!replace) {
    return ::renameat2(folder_, from, folder_, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
  }
  if (!is_folder) return ::renameat(folder_, from, folder_, to) == 0 ? 0 : errno;
  if (::renameat2(folder_, from, folder_, to, RENAME_EXCHANGE) == 0) {
    old_at_hidden = true;
    return 0;
  }
  // Nothing there to exchange with: the name was freed meanwhile.
  if (errno == ENOENT) {
    return ::renameat2(folder_, from, folder_, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
  }
  return errno;
}

void Place::sync_folder() const { ::fsync(folder_); }

int write_all(int fd, std::string_view text, const std::atomic<bool>* stop, std::size_t* written) {
  std::size_t done = 0;
  int err = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR && (stop == nullptr || !stop->load())) continue;
      err = errno;
      break;
    }
    if (n == 0) {
      err = EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (written != nullptr) *written = done;
  return err;
}

}  // namespace pcoa
