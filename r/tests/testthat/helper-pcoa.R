# What the package's tests share: the built pcoa-batch as a yardstick, the
# data sets of vegan, and a comparison of doubles bit for bit.
library(pcoa)

# Under CTest the build names its programs, and a missing one is a fault of
# the build, not a reason to skip.
under_build <- function() Sys.getenv("PCOA_REQUIRE_BUILD") == "1"

need <- function(package) {
  if (requireNamespace(package, quietly = TRUE)) return(invisible(TRUE))
  if (under_build()) stop("the R package ", package, " is missing (scripts/install-deps.sh)")
  skip(paste(package, "is not installed"))
}

vegan_data <- function(name) {
  need("vegan")
  e <- new.env()
  utils::data(list = name, package = "vegan", envir = e)
  e[[name]]
}

batch_program <- function() {
  path <- Sys.getenv("PCOA_BATCH")
  if (nzchar(path) && file.exists(path)) return(path)
  if (under_build()) stop("pcoa-batch is missing from the build")
  skip("pcoa-batch is not built")
}

# Every value of a and b equal to the bit (0 and -0 told apart), and the
# same shape.
expect_same_bits <- function(a, b) {
  a <- unname(as.matrix(a))
  b <- unname(as.matrix(b))
  expect_equal(dim(a), dim(b))
  different <- which(!(a == b & (1 / a == 1 / b) | (is.na(a) & is.na(b))))
  expect(length(different) == 0L,
         sprintf("%d values differ, first at %d: %.17g against %.17g", length(different),
                 different[1L], a[different[1L]], b[different[1L]]))
}

# A square matrix as a labelled TSV, every value in 17 significant digits
# (the C library's printing, which reads back to the same double).
write_square <- function(m, ids, path) {
  rows <- vapply(seq_len(nrow(m)), function(i) {
    paste(c(ids[i], sprintf("%.17g", m[i, ])), collapse = "\t")
  }, "")
  writeLines(c(paste(c("", ids), collapse = "\t"), rows), path)
}

# pcoa-batch on a file; what its full-precision files hold, read exactly.
run_batch <- function(file, ...) {
  out <- tempfile("batch-")
  status <- system2(batch_program(), c(shQuote(file), ..., "-q", "-o", shQuote(out)),
                    stdout = TRUE, stderr = TRUE)
  expect(is.null(attr(status, "status")), paste(status, collapse = "\n"))
  coords <- utils::read.delim(file.path(out, "coordinates.tsv"), colClasses = "character",
                              check.names = FALSE)
  eig <- utils::read.delim(file.path(out, "eigenvalues.tsv"), colClasses = "character")
  summary <- paste(readLines(file.path(out, "summary.json")), collapse = "\n")
  field <- function(name) {
    text <- regmatches(summary, regexec(paste0('"', name, '": ([^,\n]+)'), summary))[[1L]][2L]
    if (is.na(text) || text == "null") NA_real_ else pcoa:::exact_numbers(text)
  }
  points <- matrix(pcoa:::exact_numbers(as.matrix(coords[, -1L])), nrow(coords))
  unlink(out, recursive = TRUE)
  list(ids = coords[[1L]], points = points,
       eigenvalues = pcoa:::exact_numbers(eig$eigenvalue),
       proportion = pcoa:::exact_numbers(eig$proportion_explained),
       cumulative = pcoa:::exact_numbers(eig$cumulative_proportion),
       broken_stick = pcoa:::exact_numbers(eig$broken_stick),
       c1 = field("c1"), c2 = field("c2"), axes = as.integer(field("axes")),
       positive = as.integer(field("positive")), negative = as.integer(field("negative")),
       zero = as.integer(field("zero")))
}

# The columns of a, each turned to point the way of b's (the sign of an axis
# is arbitrary), over the axes both have.
aligned <- function(a, b) {
  k <- min(ncol(a), ncol(b))
  a <- unname(as.matrix(a)[, seq_len(k), drop = FALSE])
  b <- unname(as.matrix(b)[, seq_len(k), drop = FALSE])
  list(sweep(a, 2L, sign(colSums(a * b)), "*"), b)
}

# Coordinates agree with an independent computation to this share of the
# largest, after the sign of each axis is aligned.
COORDINATE_TOLERANCE <- 1e-10

expect_same_points <- function(a, b, tolerance = COORDINATE_TOLERANCE) {
  p <- aligned(a, b)
  expect_lte(max(abs(p[[1L]] - p[[2L]])), tolerance * max(abs(p[[2L]])))
}
