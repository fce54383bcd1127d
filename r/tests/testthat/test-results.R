# The fields of the result, worked out by hand on small cases, and what
# print(), summary() and plot() make of it.

triangle <- matrix(c(0, 1, 4, 1, 0, 1, 4, 1, 0), 3, dimnames = list(letters[1:3], letters[1:3]))

test_that("a Lingoes analysis of three objects off a line", {
  # The centred matrix has eigenvalues 8, 0, -2 (1 + 1 < 4 breaks the
  # triangle inequality); c1 = 2 makes d'^2 = d^2 + 4 = 5, 20, 5: the points
  # -sqrt(5), 0, sqrt(5) on one axis, eigenvalue 10.
  r <- pcoa(triangle, correction = "lingoes")
  expect_true(r$corrected)
  expect_equal(r$constant, 2, tolerance = 1e-12)
  expect_equal(r$first_pass$eigenvalues, c(8, 0, -2), tolerance = 1e-12)
  expect_equal(r$first_pass$negative_count, 1L)
  expect_equal(r$eigenvalues, c(10, 0, 0), tolerance = 1e-12)
  expect_equal(r$axes, 1L)
  expect_equal(abs(r$points[, 1]), c(a = sqrt(5), b = 0, c = sqrt(5)), tolerance = 1e-6)
  expect_equal(r$points[1, 1], -r$points[3, 1])
  expect_equal(r$proportion_explained, c(1, 0, 0))
  expect_equal(r$broken_stick, c(1, 0, 0))
  expect_equal(r$negative_count, 0L)
  expect_false(r$complex_warning)
  expect_equal(r$correction, "lingoes")
})

test_that("distances times a power of two give the results times that power, to the bit", {
  # The analysis sees every matrix at the same scale: the decisions, the
  # counts and the bits do not depend on the units, from tiny to huge.
  d <- pcoa_distances(vegan_data("dune"))
  for (correction in c("none", "lingoes", "cailliez")) {
    r <- pcoa(d, correction = correction)
    for (k in c(-480, -60, 60, 480)) {
      s <- pcoa(d * 2^k, correction = correction)
      expect_same_bits(s$eigenvalues, r$eigenvalues * 2^(2 * k))
      expect_same_bits(s$points, r$points * 2^k)
      expect_same_bits(s$constant, r$constant * 2^(if (correction == "lingoes") 2 * k else k))
      expect_equal(c(s$axes, s$negative_count, s$zero_count),
                   c(r$axes, r$negative_count, r$zero_count))
    }
  }
})

test_that("points in the plane need no correction", {
  pts <- cbind(c(0, 1, 0, 2, 3), c(0, 0, 1, 2, -1))
  rownames(pts) <- paste0("p", 1:5)
  r <- pcoa(stats::dist(pts), correction = "cailliez")
  expect_false(r$corrected)
  expect_null(r$first_pass)
  expect_equal(r$constant, 0)
  expect_equal(r$axes, 2L)
  # The inter-point distances come back from the two axes.
  expect_equal(as.matrix(stats::dist(r$points)), as.matrix(stats::dist(pts)), tolerance = 1e-6)
  expect_equal(sum(r$eigenvalues[1:2]), sum(scale(pts, scale = FALSE)^2), tolerance = 1e-12)
  expect_equal(rownames(r$points), rownames(pts))
  expect_equal(colnames(r$points), c("PC1", "PC2"))
})

test_that("the shares, their running sum and the broken stick", {
  d <- pcoa_distances(matrix(c(1, 0, 4, 2, 2, 0, 0, 5, 1, 3, 3, 3, 1, 1, 0), 5, byrow = TRUE))
  r <- pcoa(d, correction = "cailliez")
  expect_equal(r$axes, 3L)
  expect_equal(r$positive_count, 3L)
  # b_k = (1/p)(1/k + ... + 1/p) for the p = 3 positive axes, 0 beyond.
  expect_equal(r$broken_stick, c(11, 5, 2, 0, 0) / 18)
  positive <- ifelse(r$eigenvalues > r$tolerance, r$eigenvalues, 0)
  expect_equal(r$proportion_explained, positive / sum(positive))
  expect_equal(r$cumulative_proportion, cumsum(r$proportion_explained))
  # The running sum ends at exactly 1 on the last positive axis.
  expect_identical(r$cumulative_proportion[3:5], c(1, 1, 1))
})

test_that("axes = K keeps the first K axes, never more than the analysis has", {
  d <- pcoa_distances(vegan_data("dune"))
  all <- pcoa(d, correction = "lingoes")
  two <- pcoa(d, correction = "lingoes", axes = 2)
  expect_same_bits(two$points, all$points[, 1:2])
  expect_same_bits(two$eigenvalues, all$eigenvalues)
  expect_equal(ncol(pcoa(d, correction = "lingoes", axes = 1000)$points), all$axes)
})

test_that("print, summary and plot show the analysis", {
  d <- pcoa_distances(vegan_data("dune"))
  r <- pcoa(d, correction = "cailliez")
  text <- utils::capture.output(print(r))
  expect_equal(text[1], "Principal coordinate analysis of 20 objects")
  expect_match(text[2], "^Correction: cailliez with constant 0\\.[0-9]+ \\(c2\\)$")
  expect_equal(text[3], paste("Negative eigenvalues before it:", r$first_pass$negative_count))
  s <- summary(r)
  expect_equal(nrow(s$axes), r$axes)
  expect_equal(s$axes$broken_stick, r$broken_stick[seq_len(r$axes)])
  expect_match(utils::capture.output(print(s))[2], "^Correction: cailliez, constant")
  file <- tempfile(fileext = ".png")
  grDevices::png(file, width = 900, height = 450)
  xy <- plot(r, groups = vegan_data("dune.env")$Management, labels = TRUE)
  plot(r, choices = c(2, 3), col = "red", pch = 3)
  grDevices::dev.off()
  expect_gt(file.size(file), 1000)
  expect_equal(unname(xy), unname(r$points[, 1:2]))
  expect_error(plot(r, groups = 1:3), "groups must give one group per object (20)", fixed = TRUE)
})
