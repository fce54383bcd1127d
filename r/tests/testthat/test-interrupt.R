# An interrupt (Ctrl-C: SIGINT to R) during a 2,000-object Cailliez call
# ends it at the analysis's next check, as an R interrupt that tryCatch()
# sees, and the package works again in the same R.

CHILD <- c(
  "library(pcoa)",
  "set.seed(1)",
  "x <- matrix(rpois(2000 * 60, 0.8), 2000)",
  "x[cbind(1:2000, sample(60, 2000, TRUE))] <- 1 + x[cbind(1:2000, sample(60, 2000, TRUE))]",
  "d <- pcoa_distances(x, 'bray')",
  "args <- commandArgs(TRUE)",
  "writeLines(as.character(Sys.getpid()), args[1])",
  "r <- tryCatch({ pcoa(d, correction = 'cailliez', threads = as.integer(args[2]),",
  "                      solver = 'dense'); 'finished' },",
  "              interrupt = function(e) 'interrupted')",
  "cat(r, sprintf('%.3f', as.numeric(Sys.time())), '\\n')",
  "cat('again', pcoa(as.matrix(d)[1:40, 1:40], correction = 'cailliez')$axes, '\\n')")

# The analysis looks at the interrupt between its steps and inside the
# solvers' loops; the preparation of the 4,000-order Special matrix has no
# check of its own, so an interrupt there waits for its end.
LATENCY <- 20

interrupted_after <- function(threads, delay, child = CHILD) {
  script <- tempfile(fileext = ".R")
  writeLines(child, script)
  pid_file <- tempfile()
  out <- tempfile()
  system2(file.path(R.home("bin"), "Rscript"), c(shQuote(script), shQuote(pid_file), threads),
          stdout = out, stderr = out, wait = FALSE)
  deadline <- Sys.time() + 120
  while (!file.exists(pid_file) || !length(readLines(pid_file, warn = FALSE))) {
    if (Sys.time() > deadline) stop("the child R did not start")
    Sys.sleep(0.1)
  }
  pid <- as.integer(readLines(pid_file))
  Sys.sleep(delay)
  sent <- as.numeric(Sys.time())
  tools::pskill(pid, tools::SIGINT)
  while (length(grep("^again", readLines(out, warn = FALSE))) == 0L) {
    if (Sys.time() > deadline + 120) {
      tools::pskill(pid, tools::SIGKILL)
      stop("the child R did not end: ", paste(readLines(out), collapse = "\n"))
    }
    Sys.sleep(0.2)
  }
  # R writes a line end of its own when it takes the interrupt.
  lines <- grep("^(interrupted|finished|again)", readLines(out), value = TRUE)
  list(first = strsplit(lines[1L], " ")[[1L]], last = lines[2L], sent = sent)
}

test_that("an interrupt ends a long Cailliez call and R goes on", {
  for (run in list(list(threads = 1, delay = 2), list(threads = 4, delay = 4))) {
    got <- interrupted_after(run$threads, run$delay)
    expect_equal(got$first[1L], "interrupted")
    expect_lt(as.numeric(got$first[2L]) - got$sent, LATENCY)
    expect_match(got$last, "^again [0-9]+ $")
  }
})

# The pairs of a 6,000-object table (some 10 s on one thread) look at the
# interrupt before each row of pairs, which takes milliseconds.
DISTANCES <- c(
  "library(pcoa)",
  "set.seed(2)",
  "x <- matrix(rpois(6000 * 300, 1), 6000)",
  "args <- commandArgs(TRUE)",
  "writeLines(as.character(Sys.getpid()), args[1])",
  "r <- tryCatch({ pcoa_distances(x, 'bray', threads = as.integer(args[2])); 'finished' },",
  "              interrupt = function(e) 'interrupted')",
  "cat(r, sprintf('%.3f', as.numeric(Sys.time())), '\\n')",
  "cat('again', attr(pcoa_distances(x[1:5, ], 'bray'), 'Size'), '\\n')")

test_that("an interrupt ends the distances of a large table and R goes on", {
  for (threads in c(1, 3)) {
    got <- interrupted_after(threads, 1.5, DISTANCES)
    expect_equal(got$first[1L], "interrupted")
    expect_lt(as.numeric(got$first[2L]) - got$sent, 2)
    expect_match(got$last, "^again 5 $")
  }
})
