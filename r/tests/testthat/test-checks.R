# What pcoa() and pcoa_distances() refuse, and the R error each gives: the
# first offending place by row and column (counted from 1) and label, and
# never a crash.

triangle <- matrix(c(0, 1, 4, 1, 0, 1, 4, 1, 0), 3, dimnames = list(letters[1:3], letters[1:3]))

with_cell <- function(m, i, j, v) {
  m[i, j] <- v
  m
}

test_that("bad matrices stop with the message that names the place", {
  unlabelled <- unname(triangle)
  cases <- list(
    list(with_cell(triangle, 2, 3, NA),
         "the distance matrix at row 2, column 3 ('b', 'c'): the distance NA is not finite; give finite values"),
    list(with_cell(unlabelled, 3, 1, Inf),
         "the distance matrix at row 3, column 1: the distance Inf is not finite; give finite values"),
    list(with_cell(triangle, 1, 3, 4.5),
         "the distance matrix ('c', 'a'): the matrix is not symmetric: d[3, 1] is 4 but d[1, 3] is 4.5; give a symmetric matrix"),
    list(with_cell(with_cell(unlabelled, 1, 2, -1), 2, 1, -1),
         "the distance matrix at row 1, column 2: negative distance -1; distances are 0 or more (is this a table of raw values? pcoa_distances() turns one into distances)"),
    list(with_cell(unlabelled, 2, 2, 0.5),
         "the distance matrix at row 2, column 2: the diagonal holds 0.5; a distance matrix has 0 on its diagonal"),
    list(triangle[, 1:2],
         "the distance matrix: the matrix is not square: 3 rows of 2 values; is this a raw table? pcoa_distances() turns one into distances"),
    list(matrix(0, 1, 1), "the distance matrix: the matrix holds one object; an analysis needs at least 2"),
    list(matrix(numeric(), 0, 0), "the distance matrix: the matrix holds no object; an analysis needs at least 2"),
    list(matrix(c(0, 1, 1, NaN), 2), "the distance matrix at row 2, column 2: the distance NaN is not finite"),
    list(matrix(c(0, -Inf, 1, 0), 2), "the distance matrix at row 2, column 1: the distance -Inf is not finite"),
    list(matrix(c("0", "1", "1", "0"), 2),
         "the distance matrix must hold real numbers, not character values"),
    list(matrix(c(FALSE, TRUE, TRUE, FALSE), 2),
         "the distance matrix is logical: convert it to numbers first"),
    list(matrix(c(0, 1i, 1i, 0), 2), "the distance matrix holds complex numbers: distances are real"),
    list(list(1, 2), "the distance matrix must be a matrix, a data frame or a dist, got list"),
    list("0 1 1 0", "the distance matrix must be a matrix, a data frame or a dist, got character"),
    list(data.frame(a = c(0, 1), b = c("1", "0")),
         "the distance matrix has columns that are not real numbers: 'b'"),
    list(matrix(c(0, 1, 1, 0), 2, dimnames = list(c("x", "x"), c("x", "x"))),
         "the distance matrix has the label 'x' twice: labels must be unique"),
    list(matrix(c(0, 1, 1, 0), 2, dimnames = list(c("x", "y"), c("y", "x"))),
         "the distance matrix's columns must carry the same labels as its rows, in the same order")
  )
  for (case in cases) expect_error(pcoa(case[[1L]]), case[[2L]], fixed = TRUE)
  s <- 1 - triangle / 4
  expect_error(pcoa(s * 100, similarity = TRUE),
               "the similarity matrix at row 1, column 1 ('a', 'a'): similarity 100 is outside [0, 1]; in percent? divide by 100",
               fixed = TRUE)
  expect_error(pcoa(with_cell(s, 2, 2, 0.5), similarity = TRUE),
               "the similarity matrix at row 2, column 2 ('b', 'b'): the diagonal holds 0.5 where a similarity matrix has 1; is it a distance matrix? drop similarity = TRUE",
               fixed = TRUE)
})

test_that("a dist whose attributes do not fit stops", {
  d <- stats::as.dist(triangle)
  no_size <- d
  attr(no_size, "Size") <- NULL
  expect_error(pcoa(no_size), "is a dist without a valid Size attribute", fixed = TRUE)
  wrong_size <- d
  attr(wrong_size, "Size") <- 5L
  expect_error(pcoa(wrong_size), "a dist of Size 5 with 3 values: a dist of 5 objects holds 10",
               fixed = TRUE)
  huge <- d
  attr(huge, "Size") <- 1e9
  expect_error(pcoa(huge), "a dist of Size 1e+09 with 3 values", fixed = TRUE)
  labels <- d
  attr(labels, "Labels") <- c("a", "b")
  expect_error(pcoa(labels), "has 2 labels for 3 objects", fixed = TRUE)
  text <- structure(c("1", "4", "1"), Size = 3L, class = "dist")
  expect_error(pcoa(text), "must hold real numbers", fixed = TRUE)
})

test_that("bad options stop", {
  expect_error(pcoa(triangle, correction = "cailiez"),
               "unknown correction 'cailiez': use one of none, lingoes, cailliez", fixed = TRUE)
  expect_error(pcoa(triangle, correction = NA), "correction must be one string", fixed = TRUE)
  expect_error(pcoa(triangle, similarity = NA), "similarity must be TRUE or FALSE", fixed = TRUE)
  expect_error(pcoa(triangle, similarity = "yes"), "similarity must be TRUE or FALSE", fixed = TRUE)
  expect_error(pcoa(triangle, threads = 0), "threads must be at least 1, got 0", fixed = TRUE)
  expect_error(pcoa(triangle, threads = 1.5), "threads must be a whole number", fixed = TRUE)
  expect_error(pcoa(triangle, threads = NA), "threads must be a whole number", fixed = TRUE)
  expect_error(pcoa(triangle, threads = 2^40), "threads is too large", fixed = TRUE)
  expect_error(pcoa(triangle, axes = 0), "axes must be at least 1, got 0", fixed = TRUE)
  expect_error(pcoa(triangle, axes = Inf), "axes must be a whole number", fixed = TRUE)
  expect_error(pcoa(triangle, solver = "fast"), "unknown solver 'fast'", fixed = TRUE)
  expect_error(pcoa(triangle, solver = "iterative"),
               "the iterative solver finds the leading axes only; give axes = K", fixed = TRUE)
  expect_error(pcoa_distances(triangle, "jaccard"), "unknown coefficient 'jaccard'", fixed = TRUE)
  expect_error(pcoa_distances(triangle, "bray", "log"), "unknown transform 'log'", fixed = TRUE)
})

test_that("bad raw tables stop with the message that names the place", {
  x <- matrix(c(1, 0, 4, 2, 2, 0, 0, 5, 1), 3, byrow = TRUE,
              dimnames = list(c("s1", "s2", "s3"), NULL))
  expect_error(pcoa_distances(with_cell(x, 2, 3, NaN)),
               "the table holds a value that is not finite: NaN at row 2, column 3 (object 's2')",
               fixed = TRUE)
  expect_error(pcoa_distances(with_cell(x, 3, 1, -1)),
               "Bray-Curtis distances need values of at least 0 (counts or abundances), got -1 at row 3, column 1 (object 's3')",
               fixed = TRUE)
  expect_error(pcoa_distances(x, "euclidean", "ln"),
               "cannot log-transform zero or negative values: ln of 0 at row 1, column 2 (object 's1')",
               fixed = TRUE)
  expect_error(pcoa_distances(with_cell(x, 2, 1, -2), "euclidean", "sqrt"),
               "cannot take the root of a negative value: sqrt of -2 at row 2, column 1 (object 's2')",
               fixed = TRUE)
  expect_error(pcoa_distances(with_cell(x, 2, 1:3, 0), "chisq"),
               "cannot compute chi-square distances: the values of row 2 ('s2') sum to zero",
               fixed = TRUE)
  expect_error(pcoa_distances(x[1, , drop = FALSE]), "the table has 1 object", fixed = TRUE)
  expect_error(pcoa_distances(x[, 0]), "the table has no variables (columns)", fixed = TRUE)
  expect_error(pcoa_distances(stats::dist(x)), "the table is a dist", fixed = TRUE)
  expect_error(pcoa_distances(x * 1e300, "euclidean"),
               "Euclidean distances overflow: the table's values are too large; scale them down",
               fixed = TRUE)
})

test_that("distances whose eigenvalues are beyond the doubles stop without a result", {
  expect_error(pcoa(triangle * 1e160),
               "Cannot analyse: the eigenvalues exceed the largest double; give the distances in larger units.",
               fixed = TRUE)
})

test_that("work arrays beyond the memory stop with an R error and R goes on", {
  # A child R whose address space is too small for the work arrays of 3,000
  # objects (about 430 MB) but holds their matrix.
  script <- tempfile(fileext = ".R")
  writeLines(c(
    "library(pcoa)",
    "d <- matrix(1, 3000, 3000); diag(d) <- 0",
    "m <- tryCatch(pcoa(d), error = conditionMessage)",
    "cat(m, '\\n')",
    "cat('again', pcoa(matrix(c(0, 1, 1, 0), 2))$axes, '\\n')"), script)
  rscript <- file.path(R.home("bin"), "Rscript")
  out <- system(paste("ulimit -v 600000;", shQuote(rscript), shQuote(script), "2>&1"),
                intern = TRUE)
  expect_match(out[1L], "cannot make the work arrays for 3000 objects \\([0-9.]+ GB\\): not enough memory")
  expect_equal(out[2L], "again 1 ")
})
