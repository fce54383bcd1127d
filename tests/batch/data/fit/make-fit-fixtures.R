# Makes the fixtures of the tests of --raw's variables.tsv and --fit: three
# data sets of vegan with their environmental tables, and what vegan and a
# plain transcription of the biplot projection give on the same ordination.
#   Rscript make-fit-fixtures.R    (run in this folder)
#
# The ordination is classical scaling of the Bray-Curtis distances on the
# axes of positive eigenvalues (those above 2^-26 of the largest magnitude),
# the axes a run without correction keeps.  The tests align the sign of each
# of their axes with these coordinates before comparing.
suppressMessages(library(vegan))
data(dune, dune.env, varespec, varechem, mite, mite.env)

# A metadata table: ids first, a types line so that coded levels (the
# moisture classes 1, 2, 4, 5) stay categorical.
write_metadata <- function(env, file) {
  types <- ifelse(sapply(env, is.numeric), "numeric", "categorical")
  lines <- c(paste(c("id", names(env)), collapse = "\t"),
             paste(c("#q2:types", types), collapse = "\t"))
  cells <- sapply(env, as.character)
  lines <- c(lines, apply(cbind(rownames(env), cells), 1, paste, collapse = "\t"))
  writeLines(lines, file)
}

write_tsv <- function(x, file) {
  write.table(format(x, digits = 17), file, sep = "\t", quote = FALSE, col.names = NA)
}

make <- function(name, y, env) {
  write.csv(y, paste0(name, ".csv"))
  write_metadata(env, paste0(name, "-env.tsv"))
  d <- vegdist(y, "bray")
  n <- nrow(y)
  centre <- diag(n) - 1 / n
  e <- eigen(centre %*% (-0.5 * as.matrix(d)^2) %*% centre, symmetric = TRUE)
  kept <- sum(e$values > 2^-26 * max(abs(e$values)))
  x <- e$vectors[, 1:kept] %*% diag(sqrt(e$values[1:kept]))
  dimnames(x) <- list(rownames(y), paste0("PC", 1:kept))
  write_tsv(x, paste0(name, "-coordinates.tsv"))

  wa <- wascores(x, y, expand = FALSE)
  # The projection of the descriptors: their covariances with the
  # standardised axes, times sqrt(n - 1) / sqrt(eigenvalue).
  s <- (1 / (n - 1)) * t(as.matrix(y)) %*% scale(x)
  bp <- sqrt(n - 1) * s %*% diag(e$values[1:kept]^-0.5)
  colnames(bp) <- colnames(x)
  write_tsv(rbind(wa, bp), paste0(name, "-variables.tsv"))

  set.seed(1)
  f <- envfit(x[, 1:2], env, permutations = 999)
  rows <- list()
  if (!is.null(f$vectors)) {
    v <- f$vectors
    rows$v <- data.frame(variable = rownames(v$arrows), level = "", v$arrows,
                         r2 = v$r, p = v$pvals, check.names = FALSE)
  }
  if (!is.null(f$factors)) {
    ff <- f$factors
    lev <- unlist(lapply(env[names(ff$r)], levels))
    rows$f <- data.frame(variable = ff$var.id, level = lev, ff$centroids,
                         r2 = ff$r[ff$var.id], p = ff$pvals[ff$var.id], check.names = FALSE)
  }
  out <- do.call(rbind, rows)
  out[, 3:6] <- format(out[, 3:6], digits = 17)
  write.table(out, paste0(name, "-fit.tsv"), sep = "\t", quote = FALSE, row.names = FALSE)
}

make("dune", dune, dune.env)
make("varespec", varespec, varechem)
make("mite", mite, mite.env)
