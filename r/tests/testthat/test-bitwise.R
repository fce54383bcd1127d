# The package computes the bits of pcoa-batch on the same data: the
# eigenvalues, the coordinates, the constant, the shares, the broken stick
# and the counts of its full-precision files,
# for each correction, for similarities, and along the raw road; and the
# same bits for every number of threads.

expect_same_analysis <- function(r, b) {
  expect_same_bits(r$eigenvalues, b$eigenvalues)
  expect_same_bits(r$points, b$points)
  expect_same_bits(r$proportion_explained, b$proportion)
  expect_same_bits(r$cumulative_proportion, b$cumulative)
  expect_same_bits(r$broken_stick, b$broken_stick)
  expect_equal(c(r$axes, r$positive_count, r$negative_count, r$zero_count),
               c(b$axes, b$positive, b$negative, b$zero))
  expect_equal(rownames(r$points), b$ids)
  if (r$correction == "lingoes" && r$corrected) expect_same_bits(r$constant, b$c1)
  if (r$correction == "cailliez" && r$corrected) expect_same_bits(r$constant, b$c2)
}

labelled <- function(x) {
  x <- as.matrix(x)
  rownames(x) <- paste0("site", seq_len(nrow(x)))
  x
}

test_that("distance and similarity matrices give pcoa-batch's bits for every correction", {
  for (name in c("dune", "varespec")) {
    x <- labelled(vegan_data(name))
    d <- as.matrix(pcoa_distances(x, "bray"))
    file <- tempfile(fileext = ".tsv")
    write_square(d, rownames(x), file)
    s <- 1 - d
    sfile <- tempfile(fileext = ".tsv")
    write_square(s, rownames(x), sfile)
    for (correction in c("none", "lingoes", "cailliez")) {
      expect_same_analysis(pcoa(d, correction = correction),
                           run_batch(file, "--correction", correction))
      expect_same_analysis(pcoa(s, correction = correction, similarity = TRUE),
                           run_batch(sfile, "--similarity", "--correction", correction))
    }
  }
})

test_that("the raw road gives pcoa-batch's bits", {
  x <- labelled(vegan_data("dune"))
  file <- tempfile(fileext = ".csv")
  utils::write.csv(x, file)
  roads <- list(c("none", "bray", "cailliez"), c("sqrt", "bray", "lingoes"),
                c("root4", "sqrt-bray", "cailliez"), c("ln1", "chisq", "lingoes"),
                c("none", "hellinger", "none"), c("log10-1", "euclidean", "cailliez"))
  for (road in roads) {
    r <- pcoa(pcoa_distances(x, road[2L], road[1L]), correction = road[3L])
    b <- run_batch(file, "--raw", "--transform", road[1L], "--coefficient", road[2L],
                   "--correction", road[3L])
    expect_same_analysis(r, b)
  }
})

test_that("every number of threads gives the same bits", {
  x <- vegan_data("mite")
  for (correction in c("none", "lingoes", "cailliez")) {
    one <- pcoa(pcoa_distances(x, "bray", threads = 1), correction = correction, threads = 1)
    for (threads in list(2, 3, 7, NULL)) {
      r <- pcoa(pcoa_distances(x, "bray", threads = threads), correction = correction,
                threads = threads)
      expect_same_bits(r$eigenvalues, one$eigenvalues)
      expect_same_bits(r$points, one$points)
      expect_same_bits(r$constant, one$constant)
    }
  }
})

test_that("a dist, a matrix and a data frame of the same distances give the same bits", {
  x <- labelled(vegan_data("dune"))
  d <- pcoa_distances(x, "bray")
  m <- as.matrix(d)
  from_dist <- pcoa(d, correction = "cailliez")
  for (other in list(m, as.data.frame(m))) {
    r <- pcoa(other, correction = "cailliez")
    expect_same_bits(r$points, from_dist$points)
    expect_equal(rownames(r$points), rownames(x))
  }
  expect_equal(colnames(from_dist$points), paste0("PC", seq_len(from_dist$axes)))
})
