// Whole runs that a case file cannot describe: closed standard descriptors,
// inputs that are pipes, and the end of the answers at every prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "run_process.hpp"

namespace {

using pcoa_e2e::Finished;
using pcoa_e2e::Folder;
using pcoa_e2e::hashed_distances;
using pcoa_e2e::ProgramRun;
using pcoa_e2e::read_file;
using pcoa_e2e::run_with;
using pcoa_e2e::write_file;

bool ends_in_whole_line(const std::string& text) { return text.empty() || text.back() == '\n'; }

const std::string CONSOLE_END_OF_FILE =
    "list in: end of file\napparent state: unit 5 (unnamed)\nlast format: list "
    "io\nlately reading sequential formatted external IO\n";

// Runs started with some of the standard descriptors closed, as daemons and
// job runners may start a program.  Each run opens an input file and, but
// for the stops, a results file: neither may take the place of a closed
// descriptor, so the input keeps its bytes, the listing is the one of a run
// with every descriptor open, and neither holds a console line or a report.
TEST(ClosedDescriptors, NoFileTakesThePlaceOfTheConsoleOrTheErrorStream) {
  const std::string input = "0 3\n3 0\n";
  // A word at the save question: a failure report with the results file open.
  const std::string failing = "1\nout.txt\n1\nd.txt\n2\n0\n3\nx\n";
  const std::string failing_err =
      "invalid number: incomprehensible list input\napparent state: unit 5 (unnamed)\nlast "
      "format: list io\nlately reading sequential formatted external IO\n";
  // 401 objects: a stop with the input file open and the results on screen.
  const std::string stopping = "0\n1\nd.txt\n401\n";
  const std::string stopping_err =
      "STOP Too many objects. Recompile the program. statement executed\n";
  struct Case {
    std::vector<int> closed;
    const std::string& answers;
    int status;
    const std::string& err;  // when standard error is open
  };
  const std::vector<Case> cases = {
      {{1}, failing, 3, failing_err},
      {{2}, failing, 3, failing_err},
      {{1, 2}, failing, 3, failing_err},
      {{1}, stopping, 2, stopping_err},
      {{2}, stopping, 2, stopping_err},
      {{0}, failing, 3, CONSOLE_END_OF_FILE},
      {{0, 1, 2}, failing, 3, CONSOLE_END_OF_FILE},
  };
  for (const Case& c : cases) {
    std::string closed;
    for (int fd : c.closed) closed += std::to_string(fd) + " ";
    SCOPED_TRACE("closed: " + closed + "answers: " + c.answers);
    auto is_closed = [&c](int fd) {
      return std::find(c.closed.begin(), c.closed.end(), fd) != c.closed.end();
    };
    Folder open_folder;
    write_file(open_folder.path() + "/d.txt", input);
    Finished all_open = run_with(open_folder.path(), c.answers, open_folder.path() + ".stdout",
                                 [] { return true; });
    if (!is_closed(0)) {
      ASSERT_EQ(all_open.status, c.status);
      ASSERT_EQ(all_open.err, c.err);
    }

    Folder folder;
    const std::string& dir = folder.path();
    write_file(dir + "/d.txt", input);
    Finished f = run_with(dir, c.answers, dir + ".stdout", [&c] {
      for (int fd : c.closed) close(fd);
      return true;
    });
    EXPECT_EQ(f.status, c.status);
    EXPECT_EQ(f.err, is_closed(2) ? "" : c.err);
    EXPECT_EQ(read_file(dir + "/d.txt"), input);
    if (is_closed(0)) {
      // No answers: the first read meets the end of the console.
      EXPECT_FALSE(std::filesystem::exists(dir + "/out.txt"));
    } else {
      EXPECT_EQ(std::filesystem::exists(dir + "/out.txt"),
                std::filesystem::exists(open_folder.path() + "/out.txt"));
      EXPECT_EQ(read_file(dir + "/out.txt"), read_file(open_folder.path() + "/out.txt"));
      if (!is_closed(1)) {
        EXPECT_EQ(read_file(dir + ".stdout"), read_file(open_folder.path() + ".stdout"));
      }
    }
  }
}

// Writes text to a named pipe once the program has opened it for reading.
void feed_named_pipe(const std::string& path, const std::string& text) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int fd = -1;
  while (fd < 0 && std::chrono::steady_clock::now() < end) {
    fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);  // ENXIO while no reader
    if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (fd < 0) return;
  fcntl(fd, F_SETFL, 0);
  if (write(fd, text.data(), text.size()) < 0) {
    // The program stopped reading: what it made of the rest is checked.
  }
  close(fd);
}

// Inputs that are not regular files: a named pipe, and a pipe passed as
// descriptor 7 and named /dev/fd/7 (as a shell's process substitution
// gives it).  Each ends like a regular file with the same bytes: complete,
// too short, or without a final line end.  The matrix is longer than a
// pipe holds, so that it arrives in several reads.
TEST(PipedInputs, EndLikeARegularFile) {
  signal(SIGPIPE, SIG_IGN);
  const int n = 120;
  const std::string matrix = hashed_distances(n);
  const std::string short_matrix = matrix.substr(0, matrix.rfind(' ')) + "\n";
  const std::string no_line_end = matrix.substr(0, matrix.size() - 1);
  auto answers_for = [n](const std::string& name) {
    return "1\nout.txt\n1\n'" + name + "'\n" + std::to_string(n) + "\n0\n3\n0\n";
  };

  Folder regular_folder;
  write_file(regular_folder.path() + "/d.txt", matrix);
  Finished regular =
      run_with(regular_folder.path(), answers_for("d.txt"), "/dev/null", [] { return true; });
  ASSERT_EQ(regular.status, 0) << regular.err;
  const std::string listing = read_file(regular_folder.path() + "/out.txt");
  ASSERT_NE(listing.find(" Sum of computed eigenvalues"), std::string::npos);

  struct Content {
    const char* what;
    const std::string& text;
    bool complete;
  };
  for (const Content& content :
       {Content{"complete", matrix, true}, Content{"one value short", short_matrix, false},
        Content{"no final line end", no_line_end, true}}) {
    for (bool named : {true, false}) {
      SCOPED_TRACE(std::string(named ? "named pipe, " : "/dev/fd/7, ") + content.what);
      Folder folder;
      const std::string& dir = folder.path();
      const std::string name = named ? "d.fifo" : "/dev/fd/7";
      Finished f;
      if (named) {
        ASSERT_EQ(mkfifo((dir + "/d.fifo").c_str(), 0600), 0);
        std::thread writer(feed_named_pipe, dir + "/d.fifo", content.text);
        f = run_with(dir, answers_for(name), "/dev/null", [] { return true; });
        writer.join();
      } else {
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        std::thread writer([&] {
          if (write(p[1], content.text.data(), content.text.size()) < 0) {
            // As above.
          }
          close(p[1]);
        });
        f = run_with(dir, answers_for(name), "/dev/null", [&p] {
          dup2(p[0], 7);
          close(p[0]);
          close(p[1]);
          return true;
        });
        close(p[0]);
        writer.join();
      }
      if (content.complete) {
        EXPECT_EQ(f.status, 0) << f.err;
        EXPECT_EQ(read_file(dir + "/out.txt"), listing);
      } else {
        EXPECT_EQ(f.status, 3);
        EXPECT_EQ(f.err, "list in: end of file\napparent state: unit 2 named " + name +
                             "\nlast format: list io\nlately reading sequential formatted "
                             "external IO\n");
      }
    }
  }
}

// The answers of a whole run; cut after each one in turn, the run must end
// with the end-of-input report of the console and no other trace.
TEST(EndOfAnswers, AtEveryPrompt) {
  const std::vector<std::string> answers = {"1", "out.txt", "-2", "raw.txt", "2",         "3",
                                            "1", "7",       "2",  "1",       "coords.txt"};
  for (std::size_t k = 0; k < answers.size(); ++k) {
    pcoa_e2e::Folder folder_of_run;
    const std::string dir = folder_of_run.path();
    write_file(dir + "/raw.txt", "1 2 3\n3 2 1\n");
    ProgramRun run(dir);
    for (std::size_t i = 0; i < k; ++i) run.answer(answers[i] + "\n");
    run.close_answers();
    EXPECT_EQ(run.status(), 3) << "after " << k << " answers";
    EXPECT_EQ(run.errors(), CONSOLE_END_OF_FILE) << "after " << k << " answers";
    EXPECT_TRUE(ends_in_whole_line(run.console()));
  }
}

}  // namespace
