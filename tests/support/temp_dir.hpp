// A fresh folder for one test, under the system's temporary folder ($TMPDIR,
// else /tmp), removed with everything in it when the test is over.  A test
// that failed keeps it, and says where, so that its files can be looked at.
// The test works in path(), a folder inside the fresh one, so that files
// beside it (path() + ".stdout" and the like) are removed with it too.
#pragma once

#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "support/files.hpp"

namespace pcoa_test {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pcoa-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a folder like " + pattern + ": " +
                               std::strerror(errno));
    }
    root_ = pattern;
    path_ = root_ + "/run";
    std::filesystem::create_directory(path_);
  }
  ~TempDir() {
    if (testing::Test::HasFailure()) {
      std::fprintf(stderr, "files of the failed test kept in %s\n", root_.c_str());
      return;
    }
    std::error_code ec;
    // A test may have taken rights away inside; the owner gives them back
    // so that everything can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(
             root_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
      }
    }
    std::filesystem::remove_all(root_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
  std::string operator/(std::string_view name) const { return file(name); }

  void write(std::string_view name, std::string_view text) const { write_file(file(name), text); }
  std::string read(std::string_view name) const { return read_file(file(name)); }
  bool exists(std::string_view name) const { return pcoa_test::exists(file(name)); }
  // The names in the folder, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path_)) {
      out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::string root_;
  std::string path_;
};

}  // namespace pcoa_test
