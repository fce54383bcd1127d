# solver = and axes =: the iterative road against the dense one, bit for bit
# against pcoa-batch's full-precision files and across numbers of threads,
# its figures over the trace, and the dense road taken with a warning where
# the iterative one cannot serve.

counts <- function(n, p, seed) {
  set.seed(seed)
  x <- matrix(stats::rpois(n * p, 1.5), n)
  x[cbind(seq_len(n), sample.int(p, n, replace = TRUE))] <- 5
  rownames(x) <- paste0("s", seq_len(n))
  x
}

test_that("the iterative road agrees with the dense one", {
  d <- pcoa_distances(counts(150, 20, 3), "bray")
  for (correction in c("none", "lingoes", "cailliez")) {
    it <- pcoa(d, correction, axes = 5, solver = "iterative")
    de <- pcoa(d, correction, axes = 5, solver = "dense")
    expect_equal(c(it$solver, de$solver), c("iterative", "dense"))
    expect_null(it$fallback)
    expect_equal(dim(it$points), c(150L, 5L))
    expect_equal(rownames(it$points), labels(d))
    expect_equal(it$corrected, de$corrected)
    expect_equal(it$constant, de$constant, tolerance = 1e-11)
    top <- de$eigenvalues[1L]
    expect_lt(max(abs(it$eigenvalues - de$eigenvalues[1:5])), 1e-12 * top)
    expect_same_points(it$points, de$points, 1e-9)
    expect_same_bits(it$proportion_explained, it$eigenvalues / it$trace)
    expect_equal(it$broken_stick_axes, if (it$corrected) 148L else 149L)
    expect_true(is.na(it$negative_count) && is.na(it$eigenvalue_sum))
    expect_gt(it$products, 0)
  }
})

test_that("the iterative road gives pcoa-batch's bits for every number of threads", {
  x <- counts(150, 20, 4)
  d <- as.matrix(pcoa_distances(x, "bray"))
  file <- tempfile(fileext = ".tsv")
  write_square(d, rownames(x), file)
  for (correction in c("none", "lingoes", "cailliez")) {
    one <- pcoa(d, correction, axes = 4, solver = "iterative", threads = 1)
    for (threads in list(2, 7, NULL)) {
      r <- pcoa(d, correction, axes = 4, solver = "iterative", threads = threads)
      expect_same_bits(r$points, one$points)
      expect_same_bits(r$eigenvalues, one$eigenvalues)
    }
    b <- run_batch(file, "--correction", correction, "--solver", "iterative", "--axes", "4",
                   "--threads", "3")
    expect_same_bits(one$points, b$points)
    expect_same_bits(one$eigenvalues, b$eigenvalues[seq_len(one$axes)])
    expect_same_bits(one$proportion_explained, b$proportion[seq_len(one$axes)])
    expect_same_bits(one$cumulative_proportion, b$cumulative[seq_len(one$axes)])
    expect_same_bits(one$broken_stick, b$broken_stick[seq_len(one$axes)])
    if (correction == "lingoes") expect_same_bits(one$constant, b$c1)
    if (correction == "cailliez") expect_same_bits(one$constant, b$c2)
  }
})

test_that("too few objects take the dense road with a warning", {
  d <- pcoa_distances(counts(12, 20, 5), "bray")
  expect_warning(r <- pcoa(d, "cailliez", axes = 2, solver = "iterative"),
                 "too few objects for the iterative road; the dense solver runs instead",
                 fixed = TRUE)
  expect_equal(r$solver, "dense")
  expect_equal(dim(r$points), c(12L, 2L))
  expect_same_bits(r$eigenvalues, pcoa(d, "cailliez")$eigenvalues)
})

test_that("auto takes the iterative road for the leading axes of many objects", {
  d <- pcoa_distances(counts(1000, 20, 6), "bray")
  expect_equal(pcoa(d, axes = 2)$solver, "iterative")
  expect_equal(pcoa(as.matrix(d)[1:300, 1:300], axes = 2)$solver, "dense")
})

test_that("every axis with the constant by Arnoldi gives pcoa-batch's bits", {
  x <- counts(150, 20, 7)
  d <- as.matrix(pcoa_distances(x, "bray"))
  file <- tempfile(fileext = ".tsv")
  write_square(d, rownames(x), file)
  ar <- pcoa(d, "cailliez", solver = "iterative")
  sp <- pcoa(d, "cailliez", solver = "dense")
  expect_equal(c(ar$solver, ar$constant_by, sp$constant_by), c("dense", "arnoldi", "special matrix"))
  expect_equal(ar$constant, sp$constant, tolerance = 1e-11)
  expect_lt(max(abs(ar$eigenvalues - sp$eigenvalues)), 1e-12 * sp$eigenvalues[1L])
  b <- run_batch(file, "--correction", "cailliez", "--solver", "iterative")
  expect_same_bits(ar$points, b$points)
  expect_same_bits(ar$eigenvalues, b$eigenvalues)
  expect_same_bits(ar$constant, b$c2)
})
