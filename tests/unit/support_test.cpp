// The runner every test starts programs with: each option reaches the
// program, and a program that ends by a signal or cannot start says so.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <string>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

using pcoa_test::Options;
using pcoa_test::Process;
using pcoa_test::Result;
using pcoa_test::run;
using pcoa_test::Stream;

Result shell(const std::string& script, Options o = {}) {
  return run({"/bin/sh", "-c", script}, o);
}

TEST(Runner, EachOptionReachesTheProgram) {
  pcoa_test::TempDir dir;
  Options text;
  text.in = Stream::text("an answer\n");
  EXPECT_EQ(shell("read a b; echo \"$b $a\"; echo e >&2; exit 4", text).out, "answer an\n");
  Result r = shell("echo e >&2; exit 4");
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err, "e\n");
  EXPECT_TRUE(r.exited());

  Options folder;
  folder.cwd = dir.path();
  folder.env = {{"PCOA_RUNNER_TEST", "set"}};
  folder.unset = {"HOME"};
  EXPECT_EQ(shell("pwd; echo \"$PCOA_RUNNER_TEST ${HOME-unset}\"", folder).out,
            dir.path() + "\nset unset\n");

  // A closed descriptor, standard input from a named file, output into one.
  dir.write("in.txt", "from the file\n");
  Options files;
  files.in = Stream::file(dir / "in.txt");
  files.out = Stream::file(dir / "out.txt");
  files.closed = {2};
  EXPECT_EQ(shell("cat; echo gone >&2 || echo closed", files).status, 0);
  EXPECT_EQ(dir.read("out.txt"), "from the file\nclosed\n");
  Options closed_out;
  closed_out.out = Stream::closed();
  EXPECT_EQ(shell("echo x || exit 9", closed_out).status, 9);
}

TEST(Runner, LimitsAndSignals) {
  // The error stream as a pipe is not touched by a file-size limit; the
  // captured output, a file, is.
  Options limited;
  limited.limits = {{RLIMIT_FSIZE, 3}};
  limited.err = Stream::pipe();
  Result r = shell("trap '' XFSZ; printf 12345; printf abcdefgh >&2", limited);
  EXPECT_EQ(r.out, "123");
  EXPECT_TRUE(r.err.ends_with("I/O error\nabcdefgh")) << r.err;

  // Every signal at its default unless ignored, whatever the test does.
  ::signal(SIGTERM, SIG_IGN);
  Result ended = shell("kill -TERM $$; exit 0");
  ::signal(SIGTERM, SIG_DFL);
  EXPECT_FALSE(ended.exited());
  EXPECT_EQ(ended.status, 128 + SIGTERM);
  Options ignoring;
  ignoring.ignored = {SIGTERM};
  EXPECT_EQ(shell("kill -TERM $$; exit 5", ignoring).status, 5);

  EXPECT_EQ(run({"/nonexistent/program"}).status, pcoa_test::NOT_STARTED);
  Options failing;
  failing.set_up = [] { return false; };
  EXPECT_EQ(shell("exit 0", failing).status, pcoa_test::SET_UP_FAILED);
}

TEST(Runner, AProcessAnsweredAndWatched) {
  Options o;
  o.in = Stream::pipe();
  Process p({"/bin/sh", "-c", "read a; echo \"got $a\"; read b; exit 3"}, o);
  p.write("one\n");
  EXPECT_TRUE(p.wait_for_output("got one\n"));
  EXPECT_FALSE(p.wait_within(std::chrono::milliseconds(50)).has_value());
  p.close_input();
  EXPECT_EQ(p.wait().status, 3);
  EXPECT_EQ(p.wait().out, "got one\n");
}

}  // namespace
