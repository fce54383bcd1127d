"""Reads the labels of pcoa-batch's result folder back as pandas and
scikit-bio read them, and compares them with the expected ones.

    labels_back.py FOLDER LABELS.txt TOOL

LABELS.txt holds one expected label a line (UTF-8).  TOOL is pandas
(coordinates.tsv through read_csv, as a user reads it) or skbio
(ordination.txt through OrdinationResults.read).  Prints "ok", or what
differs and exits 1.
"""
import sys

folder, expected_file, tool = sys.argv[1:4]
with open(expected_file, encoding="utf-8", newline="\n") as f:
    expected = f.read().split("\n")[:-1]

if tool == "pandas":
    import pandas as pd

    table = pd.read_csv(folder + "/coordinates.tsv", sep="\t", index_col=0)
    got = list(table.index)
    # The coordinates are numbers, not text that swallowed a cell.
    if table.dtypes.map(lambda t: t.kind).tolist() != ["f"] * table.shape[1]:
        print("not every column is numbers: %r" % table.dtypes.tolist())
        sys.exit(1)
else:
    import skbio

    got = list(skbio.OrdinationResults.read(folder + "/ordination.txt").samples.index)

if got != expected:
    for g, e in zip(got, expected):
        if g != e:
            print("read %r for %r" % (g, e))
    print("%d labels read, %d expected" % (len(got), len(expected)))
    sys.exit(1)
print("ok")
