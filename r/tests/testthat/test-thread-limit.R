# Under a process limit (as in containers) the system refuses threads once
# some have started: pcoa() and pcoa_distances() go on with the threads they
# are granted, or on R's thread alone, and give the bits of one thread.

CHILD <- paste(
  "library(pcoa)",
  "set.seed(7)",
  "x <- matrix(rpois(150 * 25, 1.2), 150)",
  "threads <- as.integer(commandArgs(TRUE)[1])",
  "d <- pcoa_distances(x, 'bray', threads = threads)",
  "r <- pcoa(d, correction = 'cailliez', threads = threads)",
  "cat(sprintf('%a', c(as.matrix(d), r$points, r$eigenvalues)), sep = '\\n')",
  sep = "; ")

# The child R's output; with tasks, as a user of its own (so that the limit
# counts that R's threads alone) allowed that many threads in all, its main
# thread included.
child <- function(threads, tasks = NULL) {
  # R itself rather than Rscript, which keeps a process of its own beside it.
  command <- c(file.path(R.home("bin"), "R"), "--no-echo", "--no-restore", "-e", shQuote(CHILD),
               "--args", threads)
  if (!is.null(tasks)) {
    uid <- 400000 + Sys.getpid() %% 100000
    command <- c("/usr/bin/setpriv", paste0("--reuid=", uid), paste0("--regid=", uid),
                 "--clear-groups", "/usr/bin/prlimit", paste0("--nproc=", tasks), "--", command)
  }
  # The shell of system2 gives its place to the command.
  out <- suppressWarnings(system2("exec", command, stdout = TRUE, stderr = TRUE,
                                  env = "OPENBLAS_NUM_THREADS=1"))
  list(status = attr(out, "status"), out = out)
}

test_that("threads refused after some started give the bits of one thread", {
  uid <- system2("id", "-u", stdout = TRUE)
  if (uid != "0") {
    skip("a process limit that counts one R's threads alone needs a user id of its own, which only root can switch to")
  }
  expected <- child(1)
  expect_null(expected$status)
  # R's starting script runs pipelines of a few commands before R starts;
  # then the team takes every thread allowed and the worker thread that
  # would keep R's thread free for interrupts is refused.
  for (tasks in c(6, 10)) {
    limited <- child(16, tasks)
    expect_null(limited$status)
    expect_identical(limited$out, expected$out)
  }
})
