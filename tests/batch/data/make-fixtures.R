# Writes the R fixtures of the pcoa-batch tests from the example species
# table (10 sites by 8 species): Bray-Curtis distances as R's write.csv,
# write.table (sites named by numbers) and write.csv2 (semicolons, decimal
# commas) write them, a lower triangle with zeros above the diagonal, and
# the raw table.  Each labelled file has a twin of bare numbers with the
# same digits, the console program's input.
#   Rscript make-fixtures.R   (run in this folder)
x <- as.matrix(read.table("../../../examples/species.txt"))
sites <- sprintf("site%02d", seq_len(nrow(x)))
dimnames(x) <- list(sites, sprintf("sp%d", seq_len(ncol(x))))
n <- nrow(x)
bray <- matrix(0, n, n, dimnames = list(sites, sites))
for (i in seq_len(n)) for (j in seq_len(n))
  bray[i, j] <- sum(abs(x[i, ] - x[j, ])) / sum(x[i, ] + x[j, ])

bare <- function(m, file)
  write.table(unname(m), file, row.names = FALSE, col.names = FALSE)

write.csv(bray, "r-write-csv.csv")
bare(bray, "r-write-csv.bare")

numbered <- bray
dimnames(numbered) <- list(seq_len(n), seq_len(n))
write.table(numbered, "r-write-table-numbers.txt")
bare(numbered, "r-write-table-numbers.bare")

write.csv2(bray, "r-write-csv2.csv")

lower <- bray
lower[upper.tri(lower)] <- 0
write.csv(lower, "r-lower-zeros.csv")

write.csv(x, "r-raw.csv")
bare(x, "r-raw.bare")

similar <- 1 - bray
write.csv(similar, "r-similarity.csv")
bare(similar, "r-similarity.bare")

# A totals column beside the species, as a spreadsheet adds one.
write.csv(cbind(x, total = rowSums(x)), "r-totals-column.csv")
