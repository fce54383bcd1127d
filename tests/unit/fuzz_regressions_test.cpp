// Inputs that fuzzing found to break the free-format reader, each kept with
// what the reader must make of it.  The reads run in this process: the
// run-end hook brings a failure back here as an exception.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "textio/ending.hpp"
#include "textio/reader.hpp"

namespace {

struct Ended {
  std::string first_line;
};

[[noreturn]] void throw_end(const pcoa::RunEnd& end) {
  throw Ended{std::string(end.place) + ": " + std::string(end.message)};
}

class FuzzRegression : public testing::Test {
 protected:
  void SetUp() override {
    pcoa::set_run_end_hook_for_testing(throw_end);
    pcoa::restart_run_for_testing();
    fd_ = memfd_create("pcoa-regression", 0);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    close(fd_);
    pcoa::restart_run_for_testing();
    pcoa::set_run_end_hook_for_testing(nullptr);
  }

  // Reads items of the given kinds ('i', 'd', 't') from a stream holding
  // contents, one read; returns the items as texts, or the first line of
  // the failure report.
  std::vector<std::string> read(const std::string& contents, const std::string& kinds) {
    pcoa::restart_run_for_testing();
    EXPECT_EQ(ftruncate(fd_, 0), 0);
    EXPECT_EQ(pwrite(fd_, contents.data(), contents.size(), 0),
              static_cast<ssize_t>(contents.size()));
    char name[64];
    std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd_);
    std::vector<std::string> out;
    try {
      pcoa::open_existing_or_new(pcoa::UNIT_SQUARE_MATRIX, pcoa::make_name(name));
      pcoa::ListReader r(pcoa::UNIT_SQUARE_MATRIX);
      for (char k : kinds) {
        if (k == 'i') {
          int v = -1;
          r.integer(v);
          out.push_back(std::to_string(v));
        } else if (k == 'd') {
          double v = -1.0;
          r.real(v);
          char text[40];
          std::snprintf(text, sizeof text, "%.17g", v);
          out.push_back(text);
        } else {
          pcoa::FileName v = pcoa::make_name("unset");
          r.text(v);
          out.emplace_back(pcoa::trimmed(v));
        }
      }
      r.finish();
      pcoa::close_unit(pcoa::UNIT_SQUARE_MATRIX);
    } catch (const Ended& e) {
      out.push_back(e.first_line);
    }
    return out;
  }

  int fd_ = -1;
};

// A repeat count before a text, written with more leading zeros than a name
// holds characters: the count was taken from beyond the digits kept.
TEST_F(FuzzRegression, RepeatCountWithManyLeadingZerosBeforeAText) {
  const std::string zeros(83, '0');
  EXPECT_EQ(read(zeros + "3*ab\n", "tttt"),
            (std::vector<std::string>{"ab", "ab", "ab", "list in: end of file"}));
  EXPECT_EQ(read(std::string(79, '0') + "1*name x\n", "tt"),
            (std::vector<std::string>{"name", "x"}));
  // 41 significant digits behind the zeros are too many, as for a number.
  EXPECT_EQ(read(zeros + std::string(41, '1') + "*x\n", "t"),
            (std::vector<std::string>{"bad repetition count: incomprehensible list input"}));
}

}  // namespace
