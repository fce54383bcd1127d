# Times pcoa() of the R package beside R's own roads to the same Cailliez
# analysis, in one R process, on Bray-Curtis distances of random sparse
# counts (60 species, not Euclidean):
#   pcoa(d, "cailliez"), stats::cmdscale(d, k = n - 1, eig = TRUE, add = TRUE),
#   vegan::wcmdscale(d, eig = TRUE, add = "cailliez"),
#   ade4::dudi.pco(ade4::cailliez(d), full = TRUE)
# and pcoa(d) without a correction.  The calls alternate within each round;
# the figure is the fastest round.
#   Rscript bench/r_call.R [SIZES] [ROUNDS]      (default 400,2000,4000 and 3)
# with R_LIBS naming the folder the package was installed into.  R's
# LAPACK is whatever libblas.so.3 and liblapack.so.3 the process loads.
suppressMessages({
  library(pcoa)
  library(vegan)
  library(ade4)
})
args <- commandArgs(TRUE)
sizes <- if (length(args) >= 1L) as.integer(strsplit(args[1L], ",")[[1L]]) else c(400L, 2000L, 4000L)
rounds <- if (length(args) >= 2L) as.integer(args[2L]) else 3L

counts <- function(n, p, seed) {
  set.seed(seed)
  x <- matrix(rpois(n * p, 0.8), n)
  x[cbind(seq_len(n), sample(p, n, TRUE))] <- x[cbind(seq_len(n), sample(p, n, TRUE))] + 1
  x
}

calls <- list(
  "pcoa() cailliez" = function(d) pcoa(d, correction = "cailliez")$constant,
  "pcoa() none" = function(d) pcoa(d)$axes,
  "cmdscale(add = TRUE)" = function(d) {
    suppressWarnings(stats::cmdscale(d, k = attr(d, "Size") - 1L, eig = TRUE, add = TRUE))$ac
  },
  "wcmdscale(add = \"cailliez\")" = function(d) wcmdscale(d, eig = TRUE, add = "cailliez")$ac,
  "dudi.pco(cailliez(d))" = function(d) {
    suppressWarnings(dudi.pco(cailliez(d, print = FALSE), scannf = FALSE, full = TRUE))$rank
  })

si <- sessionInfo()
cat("# ", format(Sys.time(), "%Y-%m-%d %H:%M UTC", tz = "UTC"), "; ", R.version.string,
    "; BLAS ", si$BLAS, "; LAPACK ", si$LAPACK, "\n", sep = "")
cat("# load before:", system("uptime", intern = TRUE), "\n")
cat("n", names(calls), sep = "\t")
cat("\n")
for (n in sizes) {
  d <- pcoa_distances(counts(n, 60L, n), "bray")
  best <- setNames(rep(Inf, length(calls)), names(calls))
  # At 4,000 objects a round of the peers takes minutes: one round there.
  for (round in seq_len(if (n >= 4000L) 1L else rounds)) {
    for (name in names(calls)) {
      gc()
      t <- system.time(calls[[name]](d))[["elapsed"]]
      best[[name]] <- min(best[[name]], t)
    }
  }
  cat(n, sprintf("%.2f", best), sep = "\t")
  cat("\n")
}
cat("# load after:", system("uptime", intern = TRUE), "\n")
