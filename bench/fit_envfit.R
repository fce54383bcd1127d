# vegan's envfit on the same coordinates and table as fit_call.py: the first
# 2 axes, 999 permutations; prints the best and the median of the repeats.
#   Rscript fit_envfit.R COORDINATES.tsv ENV.tsv [REPEATS]
suppressMessages(library(vegan))
args <- commandArgs(trailingOnly = TRUE)
repeats <- if (length(args) > 2) as.integer(args[3]) else 5L
x <- read.delim(args[1], row.names = 1, check.names = FALSE)
raw <- read.delim(args[2], row.names = 1, colClasses = "character", check.names = FALSE)
types <- if ("#q2:types" %in% rownames(raw)) unlist(raw["#q2:types", ]) else NULL
raw <- raw[rownames(raw) != "#q2:types", , drop = FALSE][as.character(rownames(x)), , drop = FALSE]
env <- as.data.frame(lapply(names(raw), function(name) {
  v <- raw[[name]]
  numeric <- if (!is.null(types)) types[[name]] == "numeric" else !anyNA(suppressWarnings(as.numeric(v)))
  if (numeric) as.numeric(v) else factor(v)
}), col.names = names(raw))
times <- numeric(repeats)
for (k in seq_len(repeats)) {
  set.seed(1)
  times[k] <- system.time(f <- envfit(as.matrix(x[, 1:2]), env, permutations = 999))[["elapsed"]]
}
cat(sprintf("envfit\t%.4f\t%.4f\tr2 %s\n", min(times), median(times),
            paste(sprintf("%.12f", head(f$vectors$r, 2)), collapse = " ")))
