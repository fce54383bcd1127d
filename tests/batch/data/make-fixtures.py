"""Writes the pandas, scikit-bio and PHYLIP fixtures of the pcoa-batch tests.

From the example species table (10 sites by 8 species): the Bray-Curtis
distances as pandas' DataFrame.to_csv and scikit-bio's DistanceMatrix.write
write them, as PHYLIP files (square and lower-triangular, in the layout of
the PHYLIP documentation), and the raw table as pandas writes it.  Each has
a twin of bare numbers with the same digits, the console program's input.

    /usr/bin/python3 make-fixtures.py   (Debian's python3-pandas, python3-skbio and
                                         python3-biom-format; run here)
"""
import numpy as np
import pandas as pd
import skbio

x = np.loadtxt("../../../examples/species.txt")
sites = ["site%02d" % (i + 1) for i in range(x.shape[0])]
n = len(sites)
bray = np.array([[np.abs(a - b).sum() / (a + b).sum() for b in x] for a in x])


def bare_twin(labelled, bare, skip_header=True, sep=None):
    """The labelled file's numbers, their digits kept, without the labels."""
    with open(labelled) as f:
        lines = f.read().splitlines()
    if skip_header:
        lines = lines[1:]
    with open(bare, "w") as f:
        for line in lines:
            cells = line.split(sep)
            f.write(" ".join(cells[1:]) + "\n")


frame = pd.DataFrame(bray, index=sites, columns=sites)
frame.to_csv("pandas-to-csv.csv")
bare_twin("pandas-to-csv.csv", "pandas-to-csv.bare", sep=",")

skbio.DistanceMatrix(bray, ids=sites).write("skbio-distance-matrix.tsv")
bare_twin("skbio-distance-matrix.tsv", "skbio-distance-matrix.bare", sep="\t")

with open("phylip-square.phy", "w") as f:
    f.write("%5d\n" % n)
    for i in range(n):
        f.write("%-10s" % sites[i] + "  ".join(repr(v) for v in bray[i]) + "\n")
bare_twin("phylip-square.phy", "phylip-square.bare")
with open("phylip-lower.phy", "w") as f:
    f.write("%5d\n" % n)
    for i in range(n):
        f.write("%-10s" % sites[i] + "  ".join(repr(v) for v in bray[i, :i]) + "\n")

species = pd.DataFrame(x, index=sites, columns=["sp%d" % (j + 1) for j in range(x.shape[1])])
species.index.name = "site"
species.to_csv("pandas-raw.csv")
bare_twin("pandas-raw.csv", "pandas-raw.bare", sep=",")

# Misreads to be caught.  A frame whose index has a name and holds numbers
# (site ids): pandas writes the name in the header's first cell, over the ids.
numbered = species.copy()
numbered.index = pd.Index([101 + 7 * i for i in range(n)], name="site")
numbered.to_csv("pandas-numbered-index.csv")
# A totals row, as a spreadsheet adds one before the table is exported.
totals = species.copy()
totals.loc["Total"] = species.sum()
totals.to_csv("pandas-totals-row.csv")

# Numbered columns (wavelengths, say) under a named index: pandas writes the
# index's name over the numbers, a header no cell of which is text.
spectra = pd.DataFrame(x[:, :4] / 10.0, index=sites, columns=[400, 410, 420, 430])
spectra.index.name = "site"
spectra.to_csv("pandas-numbered-columns.csv")
# A distance matrix whose labels are numbers, under a named index.
ids = pd.Index([101 + 7 * i for i in range(n)], name="id")
pd.DataFrame(bray, index=ids, columns=ids).to_csv("pandas-named-numbers.csv")

# scikit-bio's distance-matrix format with comment lines before the header,
# which its reader skips.
with open("skbio-distance-matrix.tsv") as f:
    table = f.read()
with open("skbio-comments.tsv", "w") as f:
    f.write("# Bray-Curtis distances of the example sites\n# from species.txt\n" + table)
assert skbio.DistanceMatrix.read("skbio-comments.tsv").shape == (n, n)

# The species counts as an OTU table in BIOM's classic TSV, as biom's
# to_tsv writes it: the species are the rows, the sites the columns, and a
# taxonomy column at the end.
import biom

taxonomy = [{"taxonomy": ["k__Plantae", "s__sp%d" % (j + 1)]} for j in range(x.shape[1])]
otus = biom.Table(x.T, ["sp%d" % (j + 1) for j in range(x.shape[1])], sites,
                  observation_metadata=taxonomy)
with open("biom-otu-table.tsv", "w") as f:
    f.write(otus.to_tsv(header_key="taxonomy", header_value="taxonomy",
                        metadata_formatter=lambda t: "; ".join(t)))
# The same table without its taxonomy column nor its first line, given with
# --samples-in-columns.
otus.to_dataframe(dense=True).to_csv("pandas-otus-by-sites.tsv", sep="\t")

# The similarities 1 - d as a lower triangle without its diagonal.
with open("phylip-lower-similarity.phy", "w") as f:
    f.write("%5d\n" % n)
    for i in range(n):
        f.write("%-10s" % sites[i] + "  ".join(repr(1.0 - v) for v in bray[i, :i]) + "\n")
