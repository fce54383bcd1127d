# Against independent computations in R on vegan's dune, varespec and mite:
# vegan's wcmdscale() with each correction, stats' cmdscale(add = TRUE) and
# ade4's lingoes() and cailliez() with dudi.pco().

PEER_DATA <- c("dune", "varespec", "mite")

test_that("constants, eigenvalues and coordinates agree with vegan's wcmdscale", {
  for (name in PEER_DATA) {
    d <- vegan::vegdist(vegan_data(name), "bray")
    for (add in c("none", "lingoes", "cailliez")) {
      r <- pcoa(d, correction = add)
      w <- if (add == "none") vegan::wcmdscale(d, eig = TRUE)
           else vegan::wcmdscale(d, eig = TRUE, add = add)
      if (add != "none") expect_equal(r$constant, w$ac, tolerance = 1e-11)
      expect_equal(length(r$eig), length(w$eig))
      expect_lte(max(abs(r$eig - w$eig)), 1e-10 * abs(w$eig[1L]))
      expect_equal(ncol(r$points), ncol(w$points))
      expect_same_points(r$points, w$points)
      expect_equal(rownames(r$points), rownames(w$points))
    }
  }
})

test_that("the Cailliez analysis agrees with cmdscale(add = TRUE)", {
  for (name in PEER_DATA) {
    d <- vegan::vegdist(vegan_data(name), "bray")
    n <- attr(d, "Size")
    r <- pcoa(d, correction = "cailliez")
    m <- suppressWarnings(stats::cmdscale(d, k = n - 1L, eig = TRUE, add = TRUE))
    expect_equal(r$constant, m$ac, tolerance = 1e-11)
    expect_lte(max(abs(r$eigenvalues - m$eig)), 1e-10 * m$eig[1L])
    expect_same_points(r$points, m$points)
  }
})

test_that("both corrections agree with ade4's lingoes(), cailliez() and dudi.pco()", {
  need("ade4")
  for (name in PEER_DATA) {
    d <- vegan::vegdist(vegan_data(name), "bray")
    n <- attr(d, "Size")
    for (add in c("lingoes", "cailliez")) {
      corrected <- suppressWarnings(if (add == "lingoes") ade4::lingoes(d, print = FALSE)
                                    else ade4::cailliez(d, print = FALSE))
      # The constant from any pair: d' = sqrt(d^2 + 2 c1), d' = d + c2.
      constant <- if (add == "lingoes") stats::median((as.vector(corrected)^2 - as.vector(d)^2) / 2)
                  else stats::median(as.vector(corrected) - as.vector(d))
      r <- pcoa(d, correction = add)
      expect_equal(r$constant, constant, tolerance = 1e-11)
      p <- ade4::dudi.pco(corrected, scannf = FALSE, full = TRUE)
      # dudi.pco weighs each row by 1/n: its eigenvalues are n times smaller
      # and its coordinates sqrt(n) times smaller.
      k <- length(p$eig)
      expect_lte(max(abs(r$eigenvalues[seq_len(k)] - p$eig * n)), 1e-10 * r$eigenvalues[1L])
      expect_same_points(r$points, as.matrix(p$li))
    }
  }
})
