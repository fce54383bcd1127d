# Writes the fixture of the ellipse test: the dune meadows' principal
# coordinates (Bray-Curtis, two axes), their Management as a metadata table,
# and each management's 95 % dispersion ellipse as vegan's ordiellipse()
# computes it (kind = "sd", conf = 0.95).
#
#   Rscript tests/plot/data/dune-ellipses.R tests/plot/data
#
# Needs R with vegan (Debian: r-cran-vegan), which ships the dune data.
suppressMessages(library(vegan))
args <- commandArgs(trailingOnly = TRUE)
out <- if (length(args)) args[1] else "."
data(dune)
data(dune.env)
num <- function(x) sprintf("%.17g", x)

pts <- cmdscale(vegdist(dune, "bray"), k = 2)
coords <- data.frame(id = rownames(pts), PC1 = num(pts[, 1]), PC2 = num(pts[, 2]))
write.table(coords, file.path(out, "dune-coordinates.tsv"), sep = "\t", quote = FALSE,
            row.names = FALSE)

# QIIME 2's header and types line, so the test reads that form too.
meta <- data.frame(`sample-id` = rownames(dune.env), Management = dune.env$Management,
                   A1 = as.character(dune.env$A1), check.names = FALSE)
lines <- c(paste(names(meta), collapse = "\t"), "#q2:types\tcategorical\tnumeric",
           apply(meta, 1, paste, collapse = "\t"))
writeLines(lines, file.path(out, "dune-management.tsv"))

pdf(NULL)
plot(pts)
e <- ordiellipse(pts, dune.env$Management, kind = "sd", conf = 0.95, draw = "lines")
rows <- lapply(names(e), function(g) {
  m <- e[[g]]
  ev <- eigen(m$cov, symmetric = TRUE)$values
  data.frame(group = g, n = m$n.obs, centre_x = num(m$center[1]), centre_y = num(m$center[2]),
             cxx = num(m$cov[1, 1]), cxy = num(m$cov[1, 2]), cyy = num(m$cov[2, 2]),
             scale = num(m$scale), major = num(m$scale * sqrt(ev[1])),
             minor = num(m$scale * sqrt(max(ev[2], 0))))
})
write.table(do.call(rbind, rows), file.path(out, "dune-ellipses.tsv"), sep = "\t",
            quote = FALSE, row.names = FALSE)
