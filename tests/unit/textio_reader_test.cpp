#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "textio/reader.hpp"

namespace {

using pcoa::FileName;
using pcoa::ListReader;
using pcoa::UNIT_SQUARE_MATRIX;

// A stream of given contents, opened as an input file.
class Input {
 public:
  explicit Input(const std::string& contents) {
    char pattern[] = "/tmp/pcoa-reader-XXXXXX";
    int fd = mkstemp(pattern);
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

TEST(ListReader, AcceptsEveryFormOfValue) {
  const ReadCase cases[] = {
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
      {"2*,7\n", "ddd", {"unset", "unset", "7"}, {}},
      {"-,5\n", "dd", {"unset", "5"}, {}},  // a lone sign before a comma
      {"1.5D+02 1.5e2 1.5+2 150\n", "dddd", {"150", "150", "150", "150"}, {}},
      {"1.5-3\n", "d", {"0.0015"}, {}},
      {"2+4 12-1\n", "ii", {"20000", "1"}, {}},
      {".5 -.25 5.\n", "ddd", {"0.5", "-0.25", "5"}, {}},
      {"12abc\n3\n", "d", {"12"}, {"3"}},
      {"0007\n", "i", {"7"}, {}},
      {"2147483647 -2147483648\n", "ii", {"2147483647", "-2147483648"}, {}},
      {"1e-400\n", "d", {"0"}, {}},  // an underflow is the nearest double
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
      {"'ab\ncd'\n", "t", {"ab" "cd"}, {}},
      {"'ab\\\ncd'\n", "t", {"ab\ncd"}, {}},
      {"''\n", "t", {""}, {}},
      {"'  lead'\n", "t", {"  lead"}, {}},
      {"'a.txt'\r\n5\r\n", "t", {"a.txt"}, {"5"}},
  };
  for (const ReadCase& c : cases) {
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

TEST(ListReader, BadInputEndsTheRunWithItsReport) {
  const FailureCase cases[] = {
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
      {"1 2 3\n", "dddd", "list in: end of file"},
  };
  for (const FailureCase& c : cases) {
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
      "/tmp/pcoa-reader-.*\nlast format: list io\nlately reading sequential formatted "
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

}  // namespace
