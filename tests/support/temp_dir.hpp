// A fresh folder for one test, under the system's temporary folder ($TMPDIR,
// else /tmp), removed with everything in it when the test is over.  A test
// that failed keeps it, and says where, so that its files can be looked at.
// The test works in path(), a folder inside the fresh one, so that files
// beside it (path() + ".stdout" and the like) are removed with it too.
#pragma once

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace pcoa_test {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pcoa-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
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
    std::filesystem::remove_all(root_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string root_;
  std::string path_;
};

}  // namespace pcoa_test
