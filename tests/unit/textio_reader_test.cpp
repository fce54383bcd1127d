#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "textio/ending.hpp"
#include "textio/reader.hpp"

namespace {

using pcoa::FileName;
using pcoa::ListReader;
using pcoa::UNIT_SQUARE_MATRIX;

// The folder of this process's input files, under the system's temporary
// folder, removed when the process that made it ends.  An input made inside
// a death test belongs to a child that ends without cleaning up; its file
// lies here, so it goes with the folder.
class InputFolder {
 public:
  InputFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pcoa-reader-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~InputFolder() {
    std::error_code ec;
    if (getpid() == owner_) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  pid_t owner_ = getpid();
  std::string path_;
};
const InputFolder input_folder;

// A stream of given contents, opened as an input file.
class Input {
 public:
  explicit Input(const std::string& contents) {
    std::string pattern = input_folder.path() + "/in-XXXXXX";
    int fd = mkstemp(pattern.data());
    path_ = pattern;
    std::FILE* f = fdopen(fd, "wb");
    std::fwrite(contents.data(), 1, contents.size(), f);
    std::fclose(f);
    FileName name = pcoa::make_name(path_);
    pcoa::open_existing_or_new(UNIT_SQUARE_MATRIX, name);
  }
  ~Input() {
    pcoa::close_unit(UNIT_SQUARE_MATRIX);
    std::remove(path_.c_str());
  }

 private:
  std::string path_;
};

constexpr int kUnsetInt = -999;
constexpr double kUnsetReal = -999.0;

// One read of the items described by kinds ('i' integer, 'd' double, 't'
// text); the items start unset.  Returns them as texts.
std::vector<std::string> read_items(const std::string& kinds) {
  ListReader r(UNIT_SQUARE_MATRIX);
  std::vector<std::string> out;
  for (char k : kinds) {
    if (k == 'i') {
      int v = kUnsetInt;
      r.integer(v);
      out.push_back(v == kUnsetInt ? "unset" : std::to_string(v));
    } else if (k == 'd') {
      double v = kUnsetReal;
      r.real(v);
      char text[40];
      std::snprintf(text, sizeof text, "%.17g", v);
      out.push_back(v == kUnsetReal ? "unset" : text);
    } else {
      FileName v = pcoa::make_name("unset");
      r.text(v);
      out.push_back(std::string(pcoa::trimmed(v)));
    }
  }
  r.finish();
  return out;
}

struct ReadCase {
  const char* input;
  const char* kinds;
  std::vector<std::string> first;   // the items of the first read
  std::vector<std::string> second;  // one integer read after it, if any
};

// Every form of value, each with the items it gives.
const std::vector<ReadCase>& value_cases() {
  static const std::vector<ReadCase> cases = {
      {"  7  \n", "i", {"7"}, {}},
      {"+7\n", "i", {"7"}, {}},
      {"-2\n", "i", {"-2"}, {}},
      {"7,8\n9\n", "i", {"7"}, {"9"}},  // the rest of the line is lost
      {"1 2\n3\n", "i", {"1"}, {"3"}},
      {"7/\n5\n", "ii", {"7", "unset"}, {"5"}},
      {",\n4\n", "i", {"unset"}, {"4"}},
      {"/\n4\n", "i", {"unset"}, {"4"}},
      {"\n\n  \n7\n", "i", {"7"}, {}},  // empty lines are skipped
      {"2*5,7\n", "ddd", {"5", "5", "7"}, {}},
      {"2*5 7\n", "ddd", {"5", "5", "7"}, {}},
      {"1,5\n", "dd", {"1", "5"}, {}},
      {"1,,5\n", "ddd", {"1", "unset", "5"}, {}},
      {"3*0.5\n", "ddd", {"0.5", "0.5", "0.5"}, {}},
      {"2*\n", "dd", {"unset", "unset"}, {}},
      {"1*\n", "d", {"unset"}, {}},
      // A file whose last line has no line end: its last repeated value
      // serves the items it reaches before the end of the stream is met.
      {"2*0", "d", {"0"}, {}},
      {"2*0\n", "dd", {"0", "0"}, {}},
      {"2*,7\n", "ddd", {"unset", "unset", "7"}, {}},
      {"-,5\n", "dd", {"unset", "5"}, {}},  // a lone sign before a comma
      {"1.5D+02 1.5e2 1.5+2 150\n", "dddd", {"150", "150", "150", "150"}, {}},
      {"1.5-3\n", "d", {"0.0015"}, {}},
      {"2+4 12-1\n", "ii", {"20000", "1"}, {}},
      {".5 -.25 5.\n", "ddd", {"0.5", "-0.25", "5"}, {}},
      {"12abc\n3\n", "d", {"12"}, {"3"}},
      {"0007\n", "i", {"7"}, {}},
      {"2147483647 -2147483648\n", "ii", {"2147483647", "-2147483648"}, {}},
      {"1e-400\n", "d", {"0"}, {}},           // an underflow is the nearest double
      {"1 2 3", "ddd", {"1", "2", "3"}, {}},  // no line end at the end
      {"7\r\n8\r\n", "i", {"7"}, {"8"}},
      // Digits past the 40th significant one do not count: this value lies
      // above the halfway point between two doubles only in its 58th digit.
      {"0.500000000000000055511151231257827021181583404541015625001\n", "d", {"0.5"}, {}},
      {"1000000000000000000000000000000000000000000000\n", "d", {"9.9999999999999993e+44"}, {}},
      {"'my data.txt'\n", "t", {"my data.txt"}, {}},
      {"'it''s.txt'\n", "t", {"it's.txt"}, {}},
      {"\"a, b/c\"\n", "t", {"a, b/c"}, {}},
      {"my data.txt\n", "t", {"my"}, {}},
      {"C:/data/d.txt\n", "t", {"C:"}, {}},
      {"2out.txt\n", "t", {"2out.txt"}, {}},
      {"123\n", "t", {"123"}, {}},
      {"2*abc\n", "tt", {"abc", "abc"}, {}},
      {"'ab\ncd'\n",
       "t",
       {"ab"
        "cd"},
       {}},
      {"'ab\\\ncd'\n", "t", {"ab\ncd"}, {}},
      {"''\n", "t", {""}, {}},
      {"'  lead'\n", "t", {"  lead"}, {}},
      {"'a.txt'\r\n5\r\n", "t", {"a.txt"}, {"5"}},
      // 16 to 19 significant digits and more, up to the 40 kept: each the
      // nearest double, a tie the even one.
      {"0.12345678901234567 1234567890123456.7\n",
       "dd",
       {"0.12345678901234566", "1234567890123456.8"},
       {}},
      {"9007199254740993 9007199254740995\n", "dd", {"9007199254740992", "9007199254740996"}, {}},
      {"9007199254740993.000000000000000000001\n", "d", {"9007199254740994"}, {}},
      {"12345678901234567890 -1.2345678901234567890123456789e-200\n",
       "dd",
       {"1.2345678901234567e+19", "-1.2345678901234569e-200"},
       {}},
      // Leading zeros do not count among the 40: the first value has 40
      // significant digits and lies above the tie of 0.5 and the next double;
      // the second would lie above it only by its 41st.
      {"0.00005000000000000000555111512312578270211816e4\n", "d", {"0.50000000000000011"}, {}},
      {"0.000050000000000000005551115123125782702118159e4\n", "d", {"0.5"}, {}},
      // Near the ends of the range: a subnormal, zero, the largest double.
      {"2.4703282292062328e-324 2.4703282292062327e-324 -1e-400\n",
       "ddd",
       {"4.9406564584124654e-324", "0", "-0"},
       {}},
      {"1.7976931348623158e308\n", "d", {"1.7976931348623157e+308"}, {}},
      {"1.5E2 1.5d2 -0.0\n", "ddd", {"150", "150", "-0"}, {}},
      {"1.25\r\n2.5\r\n", "dd", {"1.25", "2.5"}, {}},
      // A lone carriage return is a character of its own.
      {"5\rx\n7\n", "d", {"5"}, {"7"}},
  };
  return cases;
}

TEST(ListReader, AcceptsEveryFormOfValue) {
  for (const ReadCase& c : value_cases()) {
    Input in(c.input);
    EXPECT_EQ(read_items(c.kinds), c.first) << "input: " << c.input;
    if (!c.second.empty()) {
      EXPECT_EQ(read_items("i"), c.second) << "input: " << c.input;
    }
  }
}

TEST(ListReader, CutsLongNamesTo79Characters) {
  std::string name(100, 'n');
  Input in(name + "\n");
  EXPECT_EQ(read_items("t"), std::vector<std::string>{std::string(79, 'n')});
}

TEST(ListReader, MatrixOverAnyNumberOfLines) {
  // 16 values for a 4 x 4 matrix, three to a line; the 17th is not read.
  Input in("1 2 3\n4 5 6\n7 8 9\n10 11 12\n13 14 15\n16 17\n");
  EXPECT_EQ(read_items("dddddddddddddddd"),
            (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12",
                                      "13", "14", "15", "16"}));
}

TEST(ListReader, QuietEndInsideADelimitedText) {
  Input in("'unfinished");
  EXPECT_EQ(read_items("t"), std::vector<std::string>{"unset"});
  EXPECT_EXIT(read_items("i"), ::testing::ExitedWithCode(3), "^read start: end of file\n");
}

struct FailureCase {
  const char* input;
  const char* kinds;
  const char* first_line;
};

const std::vector<FailureCase>& failure_cases() {
  static const std::vector<FailureCase> cases = {
      {"1.0\n", "i", "invalid integer: read unexpected character"},
      {"1e5\n", "i", "invalid integer: read unexpected character"},
      {"4294967296\n", "i", "invalid integer: read unexpected character"},
      {"y\n", "i", "invalid number: incomprehensible list input"},
      {"-\n", "d", "invalid number: incomprehensible list input"},
      {".\n", "d", "invalid number: incomprehensible list input"},
      {"1e400\n", "d", "invalid number: incomprehensible list input"},
      {"0*5\n", "d", "bad repetition count: incomprehensible list input"},
      {"-2*5\n", "dd", "bad repetition count: incomprehensible list input"},
      {"00000000000000000000000000000000000000000000*5\n", "d",
       "bad repetition count: incomprehensible list input"},
      {"11111111111111111111111111111111111111111*5\n", "d",  // 41 significant digits
       "bad repetition count: incomprehensible list input"},
      {"1e\n", "d", "exponent field: incomprehensible list input"},
      {"1e+\n", "d", "exponent field: incomprehensible list input"},
      {"1.5d x\n", "d", "exponent field: incomprehensible list input"},
      {"2+\n", "d", "exponent field: incomprehensible list input"},
      {"1e100000000\n", "d", "exponent field: incomprehensible list input"},
      {"", "i", "list in: end of file"},
      // The end of the stream right behind a star is no separator: the
      // value has no digit.
      {"1*", "d", "invalid number: incomprehensible list input"},
      {"3 2*", "ddd", "invalid number: incomprehensible list input"},
      // The end of the stream is met reading the 0, before its second copy.
      {"2*0", "dd", "list in: end of file"},
      {"1 2 3\n", "dddd", "list in: end of file"},
      {"1.7976931348623159e308\n", "d", "invalid number: incomprehensible list input"},
      {"5\r6\n", "dd", "invalid number: incomprehensible list input"},
  };
  return cases;
}

TEST(ListReader, BadInputEndsTheRunWithItsReport) {
  for (const FailureCase& c : failure_cases()) {
    EXPECT_EXIT(
        {
          Input in(c.input);
          read_items(c.kinds);
        },
        ::testing::ExitedWithCode(3), std::string("^") + c.first_line + "\n")
        << "input: " << c.input;
  }
}

TEST(ListReader, ReportNamesTheStream) {
  EXPECT_EXIT(
      {
        Input in("x\n");
        read_items("d");
      },
      ::testing::ExitedWithCode(3),
      "^invalid number: incomprehensible list input\napparent state: unit 2 named "
      "[^\n]*/pcoa-reader-[^\n]*\nlast format: list io\nlately reading sequential formatted "
      "external IO\n$");
}

TEST(ListReader, ReadAfterTheEndFailsAtReadStart) {
  EXPECT_EXIT(
      {
        Input in("5");
        read_items("i");
        read_items("i");
      },
      ::testing::ExitedWithCode(3), "^read start: end of file\n");
}

// The size of a stream's input buffer: a read from the stream refills it
// there, and a number may lie across the refill.
constexpr std::size_t kBuffer = 1 << 16;

struct Ended {
  std::string first_line;
};

[[noreturn]] void throw_end(const pcoa::RunEnd& end) {
  throw Ended{std::string(end.place) + ": " + std::string(end.message)};
}

// The items of one read, or the first line of its failure report; the
// failure comes back here through the run-end hook.
std::vector<std::string> outcome(const std::string& kinds) {
  try {
    return read_items(kinds);
  } catch (const Ended& e) {
    return {e.first_line};
  }
}

// Every case of both tables once more with its text starting at each place
// from just after the end of a buffer to the start of the next one, so that
// every character of it, and the line end after it, lies in turn across the
// refill.
TEST(ListReader, SameOutcomeWhereverTheBufferEnds) {
  pcoa::set_run_end_hook_for_testing(throw_end);
  ::testing::internal::CaptureStderr();  // the failure reports
  for (const ReadCase& c : value_cases()) {
    for (std::size_t shift = 0; shift <= std::strlen(c.input) + 1; ++shift) {
      pcoa::restart_run_for_testing();
      Input in(std::string(kBuffer - shift, ' ') + c.input);
      EXPECT_EQ(outcome(c.kinds), c.first) << "input: " << c.input << ", shift " << shift;
      if (!c.second.empty()) {
        EXPECT_EQ(outcome("i"), c.second) << "input: " << c.input << ", shift " << shift;
      }
    }
  }
  for (const FailureCase& c : failure_cases()) {
    for (std::size_t shift = 0; shift <= std::strlen(c.input) + 1; ++shift) {
      pcoa::restart_run_for_testing();
      Input in(std::string(kBuffer - shift, ' ') + c.input);
      EXPECT_EQ(outcome(c.kinds), std::vector<std::string>{c.first_line})
          << "input: " << c.input << ", shift " << shift;
    }
  }
  ::testing::internal::GetCapturedStderr();
  pcoa::set_run_end_hook_for_testing(nullptr);
  pcoa::restart_run_for_testing();
}

struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 2685821657736338717ULL;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

std::string decimal(unsigned __int128 n, int fraction_digits) {
  std::string s;
  do {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(n % 10)));
    n /= 10;
  } while (n != 0);
  if (fraction_digits == 0) return s;
  if (static_cast<int>(s.size()) <= fraction_digits) {
    s.insert(0, static_cast<std::size_t>(fraction_digits) + 1 - s.size(), '0');
  }
  s.insert(s.size() - static_cast<std::size_t>(fraction_digits), 1, '.');
  return s;
}

// Texts of numbers with the double each must give, in a file of many
// buffers:
//  - random doubles (subnormals among them) printed with 17 to 46
//    significant digits, with e, D or a sign alone before the exponent: each
//    is the double itself, 46 digits cut to 40 included;
//  - the exact ties between two neighbouring doubles M 2^E and (M+1) 2^E of
//    up to 35 digits, whole numbers and fractions, and the same a digit
//    above and a digit below: the even one, the upper one, the lower one,
//    worked out in whole-number arithmetic.
TEST(ListReader, ReadsTheNearestDouble) {
  Random gen{0x2545F4914F6CDD1DULL};
  std::string file;
  std::vector<std::string> texts;
  std::vector<double> expected;
  auto add = [&](std::string text, double value) {
    if (gen.below(2) == 0) {
      text.insert(0, 1, '-');
      value = -value;
    }
    file += text;
    const char* ends[] = {" ", "\n", "\r\n", ",", "  \t"};
    file += ends[gen.below(5)];
    texts.push_back(std::move(text));
    expected.push_back(value);
  };
  for (int i = 0; i < 30000; ++i) {
    std::uint64_t bits = gen.next() & 0x7FFF'FFFF'FFFF'FFFFULL;
    if ((bits >> 52) == 0x7FF) bits ^= 1ULL << 62;  // finite
    const double d = std::bit_cast<double>(bits);
    const int digits[] = {17, 17, 18, 19, 25, 40, 46};
    char text[80];
    std::snprintf(text, sizeof text, "%.*e", digits[gen.below(7)] - 1, d);
    char* e = std::strchr(text, 'e');
    switch (gen.below(4)) {
      case 0: *e = 'D'; break;
      case 1: std::memmove(e, e + 1, std::strlen(e)); break;  // the sign alone
      default: break;
    }
    add(text, d);
  }
  for (int i = 0; i < 10000; ++i) {
    const std::uint64_t m = (1ULL << 52) | (gen.next() >> 12);
    const int exponent = gen.below(44) - 23;
    const double lower = std::ldexp(static_cast<double>(m), exponent);
    const double upper = std::ldexp(static_cast<double>(m + 1), exponent);
    const double even = m % 2 == 0 ? lower : upper;
    const unsigned __int128 twice = 2 * static_cast<unsigned __int128>(m) + 1;
    if (exponent >= 1) {
      // The tie (2M+1) 2^(E-1) is a whole number.
      const unsigned __int128 tie = twice << (exponent - 1);
      add(decimal(tie, 0), even);
      add(decimal(tie, 0) + ".000000001", upper);
      add(decimal(tie - 1, 0) + ".999999999", lower);
    } else {
      // The tie (2M+1) 5^(1-E) / 10^(1-E) has 1-E decimals.
      const int places = 1 - exponent;
      unsigned __int128 tie = twice;
      for (int k = 0; k < places; ++k) tie *= 5;
      add(decimal(tie, places), even);
      add(decimal(tie * 10 + 1, places + 1), upper);
      add(decimal(tie * 10 - 1, places + 1), lower);
    }
  }
  ASSERT_GT(file.size(), 8 * kBuffer);
  Input in(file + "\n");
  ListReader r(UNIT_SQUARE_MATRIX);
  for (std::size_t k = 0; k < texts.size(); ++k) {
    double v = kUnsetReal;
    r.real(v);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(v), std::bit_cast<std::uint64_t>(expected[k]))
        << texts[k];
  }
  r.finish();
}

}  // namespace
