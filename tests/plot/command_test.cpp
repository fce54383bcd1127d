// The command line as a user meets it: what is written where, the exit
// statuses, and files that are never written over.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support.hpp"

namespace {

using plot_test::RunResult;
using plot_test::TempDir;

// Three objects, one per line, on three axes, written as one blank and then ten-character fields.
// The sums of squares down the columns are 1.5 (1 + 0.25 + 0.25), 1.5 and 0.06, 3.06 in all, and
// the axis percentage expected further down rests on them. A change to a number here changes that
// figure, and another row or column changes the counts of objects and axes in the error messages.
const std::string THREE_AXES =
    "    1.00000  -0.50000   0.20000\n"
    "   -0.50000   1.00000  -0.10000\n"
    "   -0.50000  -0.50000  -0.10000\n";

// Runs the program inside the test's own folder, so the cases can use bare file names and the
// messages quote them unchanged. The arguments are taken by value because the program's path is
// put in front of them. Tests that need a limit, a closed descriptor or an environment call
// run_program directly.
RunResult plot(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), PCOA_PLOT_BINARY);
  return plot_test::run_program(args, dir.path());
}

// How a case ends: every program's statuses, 3 for what it refuses (with the
// usage line after a wrong command line), 2 for data with nothing to draw.
enum Ending { USAGE, INPUT, OUTPUT, UNDRAWABLE };

// One row of the error table. The files map gives name and content, written before the run; args
// leaves out the program itself; message must follow "pcoa-plot: " directly in the error text, so
// it starts where the program's own wording starts.
struct ErrorCase {
  const char* name;
  std::map<std::string, std::string> files;
  std::vector<std::string> args;
  Ending ending;
  std::string message;  // part of the error text
};

TEST(Command, ErrorsEndWithTheirStatusAndWriteNothing) {
  // One label for each object of THREE_AXES. The case with too many labels adds "d" as a fourth
  // line, which is why its message points at l.txt:4.
  const std::string labels3 = "a\nb\nc\n";
  const std::vector<ErrorCase> cases = {
      {"no arguments", {}, {}, USAGE, "no coordinates file given"},
      {"unknown option",
       {{"c.txt", THREE_AXES}},
       {"c.txt", "--size", "3"},
       USAGE,
       "unknown option \"--size\""},
      {"two input files",
       {{"c.txt", THREE_AXES}},
       {"c.txt", "c.txt"},
       USAGE,
       "one coordinates file only"},
      {"one axis number",
       {{"c.txt", THREE_AXES}},
       {"c.txt", "--axes", "1"},
       USAGE,
       "--axes takes two axis numbers"},
      {"axis zero",
       {{"c.txt", THREE_AXES}},
       {"c.txt", "--axes=0,2"},
       USAGE,
       "--axes takes two axis numbers"},
      {"axis not a number",
       {{"c.txt", THREE_AXES}},
       {"c.txt", "--axes", "1,x"},
       USAGE,
       "--axes takes"},
      {"the same axis twice",
       {{"c.txt", THREE_AXES}},
       {"c.txt", "--axes", "2,2"},
       USAGE,
       "--axes needs two different axes"},
      {"option without its value",
       {{"c.txt", THREE_AXES}},
       {"c.txt", "-o"},
       USAGE,
       "-o needs a value"},
      {"axis out of range",
       {{"c.txt", THREE_AXES}},
       {"c.txt", "--axes", "1,4"},
       INPUT,
       "axis 4 is out of range: c.txt holds 3 axes"},
      {"axes count not a number",
       {{"c.txt", THREE_AXES}},
       {"c.txt", "--axes-count", "-3"},
       USAGE,
       "--axes-count takes"},
      {"missing file",
       {},
       {"missing.txt"},
       INPUT,
       "cannot read missing.txt: No such file or directory"},
      {"a folder", {}, {"."}, INPUT, "cannot read .: Is a directory"},
      {"rows of unequal length",
       {{"c.txt", THREE_AXES + "    1.00000   2.00000\n"}},
       {"c.txt"},
       INPUT,
       "c.txt:4: rows of unequal length"},
      {"a value too large for its field",
       {{"c.txt", "    1.00000**********\n"}},
       {"c.txt"},
       INPUT,
       "c.txt:1: field 2: asterisks"},
      {"no axes",
       {{"c.txt", "\n\n\n"}},
       {"c.txt"},
       UNDRAWABLE,
       "c.txt: every line is empty: the objects have no axes"},
      {"empty file", {{"c.txt", ""}}, {"c.txt"}, INPUT, "c.txt: the file is empty"},
      {"only zeros",
       {{"c.txt", "    0.00000   0.00000\n    0.00000   0.00000\n"}},
       {"c.txt"},
       UNDRAWABLE,
       "every coordinate is zero"},
      {"too few labels",
       {{"c.txt", THREE_AXES}, {"l.txt", "a\nb\n"}},
       {"c.txt", "--labels", "l.txt"},
       INPUT,
       "l.txt: 2 lines for the 3 objects"},
      {"too many labels",
       {{"c.txt", THREE_AXES}, {"l.txt", labels3 + "d\n"}},
       {"c.txt", "--labels", "l.txt"},
       INPUT,
       "l.txt:4: more labels than the 3 objects"},
      {"missing labels file",
       {{"c.txt", THREE_AXES}},
       {"c.txt", "--labels", "none.txt"},
       INPUT,
       "cannot read none.txt"},
      // Refused at the first NUL byte, not read into all memory.
      {"an endless input",
       {},
       {"/dev/zero"},
       INPUT,
       "/dev/zero: a NUL byte at byte 1: not a text file"},
      {"an endless labels file",
       {{"c.txt", THREE_AXES}},
       {"c.txt", "--labels", "/dev/zero"},
       INPUT,
       "/dev/zero: a NUL byte at byte 1"},
      {"output into a missing folder",
       {{"c.txt", THREE_AXES}},
       {"c.txt", "-o", "no/such/pic.svg"},
       OUTPUT,
       "cannot create no/such/pic.svg"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so a file left by one case can neither satisfy nor spoil the
    // checks of the next.
    TempDir dir;
    for (const auto& [name, content] : c.files) dir.write(name, content);
    std::vector<std::string> args = c.args;
    // Where the case names no output of its own, ask for one: it must not appear.
    bool own_output = false;
    // Only the exact word "-o" counts as an output of the case's own. A new case that used
    // --output= would be given a second output below.
    for (const std::string& a : args) own_output = own_output || a == "-o";
    // Wrong command lines run exactly as listed, since added arguments could change what is wrong
    // with them. For these the empty standard output is the check that nothing was drawn.
    if (!own_output && c.ending != USAGE) {
      args.push_back("-o");
      args.push_back("pic.svg");
    }
    RunResult r = plot(dir, args);
    // Three of the four endings share status 3, so the status alone cannot tell a wrong command
    // line from a bad input or output; the message and the usage line do that.
    EXPECT_EQ(r.status, c.ending == UNDRAWABLE ? 2 : 3) << r.err;
    EXPECT_NE(r.err.find("pcoa-plot: " + c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(dir.exists("pic.svg"));
    // Checked both ways: the usage line must be there after a wrong command line, and must be
    // absent after the other endings, where it would bury the real message.
    EXPECT_EQ(r.err.find("usage: pcoa-plot COORDINATES_FILE") != std::string::npos,
              c.ending == USAGE);
  }
}

// Under a file-size limit the picture cannot be written whole: a reported
// output error, and no half-written file left behind.
TEST(Command, AFileSizeLimitIsAnOutputError) {
  TempDir dir;
  dir.write("c.txt", THREE_AXES);
  plot_test::ChildSetUp limited;
  // In bytes, and less than the picture needs. On POSIX a write past the limit also raises
  // SIGXFSZ, which by default ends the process, so the message expected below can only appear if
  // that signal does not take its default course.
  limited.file_size_limit = 1000;
  RunResult to_file = plot_test::run_program({PCOA_PLOT_BINARY, "c.txt", "-o", "pic.svg"},
                                             dir.path(), "/dev/null", {}, limited);
  EXPECT_EQ(to_file.status, 3);
  EXPECT_EQ(to_file.err, "pcoa-plot: cannot write pic.svg: File too large\n");
  EXPECT_FALSE(dir.exists("pic.svg"));
  // Standard output, a file under the same limit: reported the same way.
  RunResult to_stdout =
      plot_test::run_program({PCOA_PLOT_BINARY, "c.txt"}, dir.path(), "/dev/null", {}, limited);
  EXPECT_EQ(to_stdout.status, 3);
  EXPECT_EQ(to_stdout.err,
            "pcoa-plot: cannot write the picture to standard output: File too large\n");
  // Unlike the named file, which is removed, standard output keeps what was written before the
  // failure: exactly the 1000 bytes the limit allows.
  EXPECT_EQ(to_stdout.out.size(), 1000u);
}

// A closed standard output cannot take the picture: refused before
// anything is drawn, rather than drawn into nothing with status 0.  With -o
// it is not needed, and a file opened then never takes its number.
TEST(Command, ClosedStandardOutputIsRefusedUnlessTheOutputIsAFile) {
  TempDir dir;
  dir.write("c.txt", THREE_AXES);
  plot_test::ChildSetUp no_stdout;
  // Descriptor 1 is standard output. POSIX hands out the lowest free number, so with 1 closed the
  // next file opened could become standard output unless the program guards against it.
  no_stdout.closed = {1};
  RunResult r =
      plot_test::run_program({PCOA_PLOT_BINARY, "c.txt"}, dir.path(), "/dev/null", {}, no_stdout);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err,
            "pcoa-plot: standard output is closed; send it to a file or a pipe, or give -o\n");
  // The input must come through unchanged, as it is one of the files that could have been given
  // the free number.
  EXPECT_EQ(dir.read("c.txt"), THREE_AXES);
  RunResult to_file = plot_test::run_program({PCOA_PLOT_BINARY, "c.txt", "-o", "pic.svg"},
                                             dir.path(), "/dev/null", {}, no_stdout);
  EXPECT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(dir.read("pic.svg").substr(0, 5), "<?xml");
}

TEST(Command, NeverWritesOverAnExistingFile) {
  TempDir dir;
  dir.write("c.txt", THREE_AXES);
  dir.write("pic.svg", "keep me\n");
  ::symlink("missing-target.svg", dir.file("link.svg").c_str());
  // Three ways for a name to be taken: an ordinary file, a symbolic link whose target does not
  // exist, and the input itself. The link is the subtle one: a test for existence that follows
  // links finds nothing there, and a plain creating open would then make the target, which is why
  // missing-target.svg is looked for at the end.
  for (const char* target : {"pic.svg", "link.svg", "c.txt"}) {
    SCOPED_TRACE(target);
    RunResult r = plot(dir, {"c.txt", "-o", target});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find(std::string(target) + " exists already"), std::string::npos) << r.err;
  }
  EXPECT_EQ(dir.read("pic.svg"), "keep me\n");
  EXPECT_EQ(dir.read("c.txt"), THREE_AXES);
  EXPECT_FALSE(dir.exists("missing-target.svg"));
}

TEST(Command, WritesThePictureToStandardOutputOrToANewFile) {
  TempDir dir;
  dir.write("c.txt", THREE_AXES);
  RunResult to_stdout = plot(dir, {"c.txt"});
  EXPECT_EQ(to_stdout.status, 0) << to_stdout.err;
  EXPECT_EQ(to_stdout.err, "");
  EXPECT_EQ(to_stdout.out.substr(0, 5), "<?xml");

  // Covers the joined spelling of the options, with one before the coordinates file and one after
  // it, and the axes in reverse order.
  RunResult to_file = plot(dir, {"--output=pic.svg", "c.txt", "--axes=2,1"});
  EXPECT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(to_file.out, "");
  std::string svg = dir.read("pic.svg");
  EXPECT_NE(svg.find(">Axis 2 (49.0 %)</text>"), std::string::npos);  // 1.5 of 3.06
  // The last seven characters, newline included, show that the picture was written through to its
  // end.
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");

  RunResult help = plot(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: pcoa-plot"), std::string::npos);
}

// Status 2 here comes with a picture, unlike the undrawable cases of the error table, which leave
// no file. A script therefore cannot take status 2 to mean that nothing was written.
TEST(Command, OneAxisWritesTheScreeButReportsTheMissingScatter) {
  TempDir dir;
  dir.write("one.txt", "    0.50000\n   -0.50000\n");
  RunResult r = plot(dir, {"one.txt", "-o", "pic.svg"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("one.txt holds only one axis"), std::string::npos) << r.err;
  EXPECT_NE(dir.read("pic.svg").find("class=\"note\""), std::string::npos);
  // Asking for a second axis that is not there is a bad option instead.
  RunResult asked = plot(dir, {"one.txt", "--axes", "1,2", "-o", "other.svg"});
  EXPECT_EQ(asked.status, 3);
  EXPECT_FALSE(dir.exists("other.svg"));
}

TEST(Command, FullLinesAreReadAsEightAxesUnlessToldOtherwise) {
  // 32 lines of 8 values: 32 objects of 8 axes, or 16 objects of 16 axes.
  std::string text;
  // 32 lines of 8 values are 256 numbers, which also make 16 rows of 16, so the text alone cannot
  // settle the number of axes. Lines of 1 and -1 alternate to keep the coordinates from being all
  // zero, which would be refused.
  for (int line = 0; line < 32; ++line) {
    text += ' ';
    for (int f = 0; f < 8; ++f) text += line % 2 == 0 ? "   1.00000" : "  -1.00000";
    text += '\n';
  }
  TempDir dir;
  dir.write("c.txt", text);
  RunResult guessed = plot(dir, {"c.txt", "-o", "a.svg"});
  EXPECT_EQ(guessed.status, 0);
  // The guess is a success with a remark: status 0, and an error text that names the option to
  // settle it. Once the count is given, the remark must go.
  EXPECT_NE(guessed.err.find("--axes-count"), std::string::npos) << guessed.err;
  EXPECT_NE(dir.read("a.svg").find("32 objects, 8 axes"), std::string::npos);

  RunResult told = plot(dir, {"c.txt", "--axes-count", "16", "-o", "b.svg"});
  EXPECT_EQ(told.status, 0) << told.err;
  EXPECT_EQ(told.err.find("--axes-count"), std::string::npos) << told.err;
  EXPECT_NE(dir.read("b.svg").find("16 objects, 16 axes"), std::string::npos);
}

TEST(ExampleScript, DrawsOnceAndReplacesOnlyWhenAsked) {
  TempDir dir;
  dir.write("c.txt", THREE_AXES);
  std::map<std::string, std::string> env = {{"PCOA_PLOT", PCOA_PLOT_BINARY}};
  // Runs the example script in the test's folder; the PCOA_PLOT variable points it at the program
  // under test.
  auto script = [&](std::vector<std::string> args) {
    args.insert(args.begin(), PLOT_EXAMPLE_SCRIPT);
    return plot_test::run_program(args, dir.path(), "/dev/null", env);
  };
  RunResult first = script({"c.txt", "pic.svg"});
  // Stops the test here on failure, because the later steps compare against this first picture.
  ASSERT_EQ(first.status, 0) << first.err;
  std::string drawn = dir.read("pic.svg");
  EXPECT_EQ(drawn.substr(0, 5), "<?xml");

  // Text that is plainly no picture, so that a file left alone and a file drawn again cannot be
  // mistaken for each other.
  dir.write("pic.svg", "an older picture\n");
  RunResult again = script({"c.txt", "pic.svg"});
  EXPECT_NE(again.status, 0);
  EXPECT_NE(again.err.find("--replace"), std::string::npos) << again.err;
  EXPECT_EQ(dir.read("pic.svg"), "an older picture\n");

  RunResult replaced = script({"--replace", "c.txt", "pic.svg"});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  // Byte for byte the first picture, so this also requires that the same input gives the same
  // output on each run.
  EXPECT_EQ(dir.read("pic.svg"), drawn);

  // A failed drawing leaves the old picture in place.
  RunResult bad = script({"--replace", "missing.txt", "pic.svg"});
  EXPECT_NE(bad.status, 0);
  EXPECT_EQ(dir.read("pic.svg"), drawn);
}

}  // namespace
