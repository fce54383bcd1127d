# Makes the peer fixtures of the Python module's tests from R's vegan and
# ade4, on vegan's dune and varespec tables.  Run from this folder:
#   Rscript make_fixtures.R
# Every value is written with 17 significant digits.  The tests read these
# files; R is not needed to run them.
suppressMessages({
  library(vegan)
  library(ade4)
})
data(dune)
data(varespec)

fmt <- function(x) sprintf("%.17g", x)

write_table <- function(m, ids, cols, file) {
  out <- cbind(id = ids, apply(as.matrix(m), 2, fmt))
  colnames(out) <- c("id", cols)
  write.table(out, file, sep = "\t", quote = FALSE, row.names = FALSE)
}
write_matrix <- function(d, file) {
  m <- as.matrix(d)
  write_table(m, rownames(m), rownames(m), file)
}
write_vector <- function(v, file) writeLines(fmt(v), file)

tables <- list(dune = dune, varespec = varespec)
for (name in names(tables)) {
  x <- as.matrix(tables[[name]])
  write_table(x, rownames(x), colnames(x), paste0(name, ".tsv"))

  # The raw-data road: coefficients after a transformation or none.
  write_matrix(vegdist(x, "bray"), paste0(name, "_bray.tsv"))
  write_matrix(sqrt(vegdist(x, "bray")), paste0(name, "_sqrt_bray.tsv"))
  write_matrix(vegdist(sqrt(x), "bray"), paste0(name, "_sqrt_then_bray.tsv"))
  write_matrix(dist(decostand(x, "chi.square")), paste0(name, "_chi_square.tsv"))
  write_matrix(dist(decostand(x, "hellinger")), paste0(name, "_hellinger.tsv"))
  write_matrix(dist(log1p(x)), paste0(name, "_log1p_then_euclidean.tsv"))
  write_matrix(dist(x^0.25), paste0(name, "_fourth_root_then_euclidean.tsv"))

  # The analysis of the Bray-Curtis distances, without and with each
  # correction: every eigenvalue, the kept coordinates, the constant.
  d <- vegdist(x, "bray")
  n <- attr(d, "Size")
  plain <- wcmdscale(d, eig = TRUE)
  write_vector(plain$eig, paste0(name, "_none_eigenvalues.txt"))
  write_table(plain$points, rownames(x), paste0("PC", seq_len(ncol(plain$points))),
              paste0(name, "_none_coordinates.tsv"))
  constants <- NULL
  for (add in c("lingoes", "cailliez")) {
    w <- wcmdscale(d, eig = TRUE, add = add)
    write_vector(w$eig, paste0(name, "_", add, "_eigenvalues.txt"))
    write_table(w$points, rownames(x), paste0("PC", seq_len(ncol(w$points))),
                paste0(name, "_", add, "_coordinates.tsv"))
    constants <- rbind(constants, data.frame(source = "vegan", method = add, constant = fmt(w$ac)))
  }
  # ade4's corrections return the corrected distances; the constant follows
  # from any pair: d' = sqrt(d^2 + 2 c1), d' = d + c2.
  lo <- suppressWarnings(lingoes(d, print = FALSE))
  ca <- suppressWarnings(cailliez(d, print = FALSE))
  c1 <- median((as.vector(lo)^2 - as.vector(d)^2) / 2)
  c2 <- median(as.vector(ca) - as.vector(d))
  constants <- rbind(constants, data.frame(source = "ade4", method = c("lingoes", "cailliez"),
                                           constant = fmt(c(c1, c2))))
  write.table(constants, paste0(name, "_constants.tsv"), sep = "\t", quote = FALSE,
              row.names = FALSE)
  # ade4's own analysis of its corrected distances: every eigenvalue.
  for (add in c("lingoes", "cailliez")) {
    corrected <- if (add == "lingoes") lo else ca
    p <- dudi.pco(corrected, scannf = FALSE, full = TRUE)
    # dudi.pco divides by n (uniform row weights): scale back to the
    # eigenvalues of the centred matrix.
    write_vector(p$eig * n, paste0(name, "_", add, "_ade4_eigenvalues.txt"))
  }
}

# Two more real data sets for the scale property, as R's write.csv writes
# their Bray-Curtis distances, and vegan's decisions on them: the Lingoes
# and Cailliez constants and the number of axes with coordinates.
for (name in c("mite", "sipoo")) {
  data(list = name)
  x <- get(name)
  d <- vegdist(x, "bray")
  write.csv(as.matrix(d), paste0(name, "_bray.csv"))
  decisions <- NULL
  for (add in c("lingoes", "cailliez")) {
    w <- wcmdscale(d, eig = TRUE, add = add)
    decisions <- rbind(decisions, data.frame(method = add, constant = fmt(w$ac),
                                             axes = ncol(w$points)))
  }
  w <- wcmdscale(d, eig = TRUE)
  decisions <- rbind(decisions, data.frame(method = "none", constant = fmt(0),
                                           axes = ncol(w$points)))
  write.table(decisions, paste0(name, "_vegan_decisions.tsv"), sep = "\t", quote = FALSE,
              row.names = FALSE)
}
