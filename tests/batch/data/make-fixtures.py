"""Writes the pandas, scikit-bio and PHYLIP fixtures of the pcoa-batch tests.

From the example species table (10 sites by 8 species): the Bray-Curtis
distances as pandas' DataFrame.to_csv and scikit-bio's DistanceMatrix.write
write them, as PHYLIP files (square and lower-triangular, in the layout of
the PHYLIP documentation), and the raw table as pandas writes it.  Each has
a twin of bare numbers with the same digits, the console program's input.

    /usr/bin/python3 make-fixtures.py   (Debian's python3-pandas and python3-skbio; run here)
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
