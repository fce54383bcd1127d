# Distance matrices as users have them in files: written by R's write.csv
# and write.table, by pandas' to_csv and in scikit-bio's format, read back
# with R's own readers, give the analysis of the distances they hold with
# their labels, whatever R's reading made of the header.

dune_distances <- function() {
  # vegan's dune has the sites' numbers as labels: the header cells R's
  # readers turn into X1 ... X20.
  pcoa_distances(vegan_data("dune"), "bray")
}

test_that("files written by R's write.csv and write.table read back to the same analysis", {
  d <- dune_distances()
  expected <- pcoa(d, correction = "cailliez")
  csv <- tempfile(fileext = ".csv")
  utils::write.csv(as.matrix(d), csv)
  tsv <- tempfile(fileext = ".tsv")
  utils::write.table(as.matrix(d), tsv, sep = "\t", quote = FALSE)
  readings <- list(
    utils::read.csv(csv, row.names = 1),
    utils::read.csv(csv, row.names = 1, check.names = FALSE),
    as.matrix(utils::read.csv(csv, row.names = 1, check.names = FALSE)),
    utils::read.delim(tsv),
    stats::as.dist(as.matrix(utils::read.delim(tsv, check.names = FALSE))))
  for (x in readings) {
    r <- pcoa(x, correction = "cailliez")
    expect_equal(rownames(r$points), labels(d))
    # Seventeen digits read back by R's reader: within a unit or two in
    # the last place of the distances.
    expect_equal(r$eigenvalues, expected$eigenvalues, tolerance = 1e-13)
    expect_same_points(r$points, expected$points, tolerance = 1e-12)
  }
})

test_that("files written by pandas and in scikit-bio's format read back with their labels", {
  # Debian's interpreter is the one with Debian's pandas.
  python <- if (file.exists("/usr/bin/python3")) "/usr/bin/python3" else Sys.which("python3")
  if (!nzchar(python)) skip("python3 is not installed")
  pandas <- system2(python, c("-c", shQuote("import pandas")), stdout = FALSE, stderr = FALSE)
  if (pandas != 0L) skip("pandas is not installed")
  d <- as.matrix(dune_distances())
  ids <- paste("site", seq_len(nrow(d)))
  dimnames(d) <- list(ids, ids)
  source_file <- tempfile(fileext = ".tsv")
  write_square(d, ids, source_file)
  pandas_file <- tempfile(fileext = ".csv")
  skbio_file <- tempfile(fileext = ".tsv")
  code <- paste0("import pandas as pd\n",
                 "d = pd.read_csv('", source_file, "', sep='\\t', index_col=0)\n",
                 "d.index.name = 'site'\n",
                 "d.to_csv('", pandas_file, "')\n",
                 "d.index.name = None\n",
                 "d.to_csv('", skbio_file, "', sep='\\t')\n")
  expect_equal(system2(python, c("-c", shQuote(code))), 0L)
  expected <- pcoa(d, correction = "lingoes")
  for (x in list(utils::read.csv(pandas_file, row.names = 1, check.names = FALSE),
                 utils::read.delim(skbio_file, row.names = 1, check.names = FALSE))) {
    r <- pcoa(x, correction = "lingoes")
    expect_equal(rownames(r$points), ids)
    expect_equal(r$eigenvalues, expected$eigenvalues, tolerance = 1e-13)
  }
  # A header that names other objects than the rows is refused.
  wrong <- utils::read.csv(pandas_file, row.names = 1, check.names = FALSE)
  names(wrong)[2:3] <- names(wrong)[3:2]
  expect_error(pcoa(wrong), "columns must carry the same labels as its rows", fixed = TRUE)
})
