# The result goes where R users take it next: vegan's scores(), ordiplot(),
# envfit(), ordiellipse() and eigenvals() give on it what they give on
# wcmdscale()'s own result for the same analysis, and as.wcmdscale() hands
# over the same analysis in vegan's class.

dune_pair <- function(add) {
  d <- vegan::vegdist(vegan_data("dune"), "bray")
  list(r = pcoa(d, correction = add), w = vegan::wcmdscale(d, eig = TRUE, add = add))
}

# The sign of each axis of r turned to that of w's, as a wcmdscale object
# of r's points: what vegan's functions see of r, comparable column by column.
signs_of <- function(r, w) sign(colSums(unname(r$points) * unname(w$points)))

test_that("scores(), ordiplot() and eigenvals() see the analysis as wcmdscale's", {
  for (add in c("lingoes", "cailliez")) {
    p <- dune_pair(add)
    expect_s3_class(p$r, "wcmdscale")
    expect_same_points(vegan::scores(p$r), vegan::scores(p$w))
    expect_same_points(vegan::scores(p$r, choices = 2:3), vegan::scores(p$w, choices = 2:3))
    expect_equal(as.vector(vegan::eigenvals(p$r)), as.vector(vegan::eigenvals(p$w)),
                 tolerance = 1e-12)
    grDevices::pdf(NULL)
    o <- vegan::ordiplot(p$r, display = "sites")
    ow <- vegan::ordiplot(p$w, display = "sites")
    e <- vegan::ordiellipse(p$r, vegan_data("dune.env")$Management, kind = "sd", draw = "none")
    ew <- vegan::ordiellipse(p$w, vegan_data("dune.env")$Management, kind = "sd", draw = "none")
    grDevices::dev.off()
    expect_same_points(o$sites, ow$sites)
    s <- signs_of(p$r, p$w)[1:2]
    for (g in names(ew)) {
      expect_equal(e[[g]]$center * s, ew[[g]]$center, tolerance = 1e-6, ignore_attr = TRUE)
      expect_equal(e[[g]]$cov * outer(s, s), ew[[g]]$cov, tolerance = 1e-6, ignore_attr = TRUE)
    }
    expect_true(inherits(as.wcmdscale(p$r), "wcmdscale"))
    expect_false(inherits(as.wcmdscale(p$r), "pcoa"))
    expect_equal(names(as.wcmdscale(p$r)), names(p$w))
  }
})

test_that("envfit() fits the same vectors and factors", {
  env <- vegan_data("dune.env")
  p <- dune_pair("cailliez")
  set.seed(4)
  f <- vegan::envfit(p$r ~ A1 + Moisture + Management, data = env, permutations = 199)
  set.seed(4)
  fw <- vegan::envfit(p$w ~ A1 + Moisture + Management, data = env, permutations = 199)
  s <- signs_of(p$r, p$w)[1:2]
  expect_equal(f$vectors$r, fw$vectors$r, tolerance = 1e-12)
  expect_equal(sweep(f$vectors$arrows, 2L, s, "*"), fw$vectors$arrows, tolerance = 1e-12,
               ignore_attr = TRUE)
  expect_equal(f$vectors$pvals, fw$vectors$pvals)
  expect_equal(f$factors$r, fw$factors$r, tolerance = 1e-12)
  expect_equal(sweep(f$factors$centroids, 2L, s, "*"), fw$factors$centroids, tolerance = 1e-12,
               ignore_attr = TRUE)
  expect_equal(f$factors$pvals, fw$factors$pvals)
})

test_that("scores() without vegan gives the points", {
  r <- pcoa(stats::dist(matrix(c(0, 1, 3, 0, 2, 2), 3)))
  expect_identical(pcoa::scores(r), r$points)
  expect_identical(pcoa::scores(r, choices = 2), r$points[, 2, drop = FALSE])
  expect_error(pcoa::scores(r, display = "species"), "scores of sites (objects) only",
               fixed = TRUE)
})
