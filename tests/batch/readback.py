"""Reads pcoa-batch's result folder back with the tools it is written for.

    readback.py FOLDER INPUT.csv TOOL

TOOL is skbio (ordination.txt through skbio.OrdinationResults.read) or
pandas (coordinates.tsv and eigenvalues.tsv through pandas.read_csv and
numpy.loadtxt).  The labels must be those of INPUT.csv, a labelled CSV read
by pandas, in its order.  Exits 0 when everything matches, 1 with a
message otherwise.
"""
import sys

import numpy as np
import pandas as pd

folder, source, tool = sys.argv[1:4]
labels = list(pd.read_csv(source, index_col=0).index.astype(str))
# pandas reads to the nearest double only with float_precision="round_trip".
coords = pd.read_csv(folder + "/coordinates.tsv", sep="\t", index_col="id",
                     float_precision="round_trip")
coords.index = coords.index.astype(str)
eig = pd.read_csv(folder + "/eigenvalues.tsv", sep="\t", float_precision="round_trip")
kept = coords.shape[1]


def check(ok, what):
    if not ok:
        print("readback: " + what)
        sys.exit(1)


if tool == "skbio":
    import skbio

    o = skbio.OrdinationResults.read(folder + "/ordination.txt")
    check(list(o.samples.index) == labels, "ordination.txt: sample ids %r" % list(o.samples.index))
    check(o.samples.shape == (len(labels), kept), "ordination.txt: shape %r" % (o.samples.shape,))
    check(np.array_equal(o.samples.values, coords.values), "ordination.txt: other coordinates")
    check(np.array_equal(o.eigvals.values, eig["eigenvalue"].values[:kept]),
          "ordination.txt: other eigenvalues")
    check(np.array_equal(o.proportion_explained.values,
                         eig["proportion_explained"].values[:kept]),
          "ordination.txt: other proportions")
else:
    check(list(coords.index) == labels, "coordinates.tsv: ids %r" % list(coords.index))
    check(list(coords.columns) == ["PC%d" % (j + 1) for j in range(kept)],
          "coordinates.tsv: columns %r" % list(coords.columns))
    values = np.loadtxt(folder + "/coordinates.tsv", skiprows=1,
                        usecols=range(1, kept + 1), delimiter="\t")
    check(np.array_equal(values, coords.values), "numpy.loadtxt reads other values")
    check(list(eig["axis"]) == list(range(1, len(labels) + 1)), "eigenvalues.tsv: axes")
    check(abs(eig["cumulative_proportion"].values[kept - 1] - 1.0) < 1e-12,
          "eigenvalues.tsv: the kept axes do not add up to 1")
    # The coordinates' sums of squares down the columns are the eigenvalues, to
    # the accuracy of the decomposition (some 1e-8 relative).
    squares = (coords.values ** 2).sum(axis=0)
    check(np.allclose(squares, eig["eigenvalue"].values[:kept], rtol=1e-6, atol=1e-12),
          "the columns' sums of squares are not the eigenvalues")
print("readback: ok")
