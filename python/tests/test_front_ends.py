"""pcoa-batch and the module on one table of inputs, good and bad: every
file and field of the batch program's results equal, bit for bit, to the
module's result, and the same refusals in the same words."""
import json
import re

import numpy as np
import pandas as pd
import pytest

import pcoa
from conftest import ROOT, read_table, require, run_program, same_bits

METHODS = ["none", "lingoes", "cailliez"]


def triangle():
    # One negative eigenvalue, -2.
    return pd.DataFrame([[0.0, 1.0, 4.0], [1.0, 0.0, 1.0], [4.0, 1.0, 0.0]],
                        index=list("abc"), columns=list("abc"))


def euclidean():
    rng = np.random.default_rng(3)
    x = rng.normal(size=(15, 3))
    d = np.sqrt(((x[:, None] - x[None]) ** 2).sum(-1))
    ids = [f"p{k}" for k in range(15)]
    return pd.DataFrame(d, index=ids, columns=ids)


def species():
    return pd.read_csv(ROOT / "examples" / "species.csv", index_col=0)


def similarities():
    d = read_table("dune_bray.tsv")
    d.index = d.columns = [f"site{k}" for k in d.index]
    return 1.0 - d


def dune():
    d = read_table("dune_bray.tsv")
    d.index = d.columns = [f"site{k}" for k in d.index]
    return d


# (name, the input frame, pcoa-batch's options, the module's call)
GOOD = [
    ("triangle", triangle, [], lambda f, m: pcoa.pcoa(f, m)),
    ("euclidean", euclidean, [], lambda f, m: pcoa.pcoa(f, m)),
    ("dune", dune, [], lambda f, m: pcoa.pcoa(f, m)),
    ("similarities", similarities, ["--similarity"],
     lambda f, m: pcoa.pcoa(f, m, similarity=True)),
    ("species_sqrt_bray", species, ["--raw", "--transform", "sqrt", "--coefficient", "bray"],
     lambda f, m: pcoa.pcoa(pcoa.distances(f, "bray", "sqrt"), m)),
    ("species_hellinger", species, ["--raw", "--coefficient", "hellinger"],
     lambda f, m: pcoa.pcoa(pcoa.distances(f, "hellinger"), m)),
]


def batch(tmp_path, frame, options, expect_ok=True):
    program = require("PCOA_BATCH", "src/batch/pcoa-batch")
    frame.to_csv(tmp_path / "input.csv")
    out = tmp_path / "out"
    run = run_program([program, tmp_path / "input.csv", *options, "-o", out, "-q"])
    if expect_ok:
        assert run.returncode == 0, run.stderr
    return run, out


def tsv(path):
    lines = path.read_text().splitlines()
    return lines[0].split("\t"), [line.split("\t") for line in lines[1:]]


def floats(rows, column):
    return np.array([float(r[column]) for r in rows])


@pytest.mark.parametrize("method", METHODS)
@pytest.mark.parametrize("name,make,options,call", GOOD, ids=[g[0] for g in GOOD])
def test_every_file_and_field_equals_the_modules(tmp_path, name, make, options, call, method):
    frame = make()
    run, out = batch(tmp_path, frame, [*options, "--correction", method])
    r = call(frame, method)

    header, rows = tsv(out / "coordinates.tsv")
    assert header == ["id"] + [f"PC{j}" for j in range(1, r.axes + 1)]
    assert [row[0] for row in rows] == [str(i) for i in frame.index]
    same_bits(np.array([[float(v) for v in row[1:]] for row in rows]).reshape(r.coordinates.shape),
              r.coordinates)

    header, rows = tsv(out / "eigenvalues.tsv")
    assert header == ["axis", "eigenvalue", "proportion_explained", "cumulative_proportion",
                      "broken_stick"]
    assert [int(row[0]) for row in rows] == list(range(1, len(r.eigenvalues) + 1))
    same_bits(floats(rows, 1), r.eigenvalues)
    same_bits(floats(rows, 2), r.proportion_explained)
    same_bits(floats(rows, 3), r.cumulative_proportion)
    same_bits(floats(rows, 4), r.broken_stick)

    s = json.loads((out / "summary.json").read_text())
    assert s["objects"] == len(frame.index)
    assert s["options"]["correction"] == r.correction
    assert s["passes"] == (2 if r.corrected else 1)
    assert s["axes"] == r.axes
    assert s["eigenvalues"]["positive"] == r.positive_count
    assert s["eigenvalues"]["negative"] == r.negative_count
    assert s["eigenvalues"]["zero"] == r.zero_count
    first = r.first_pass if r.corrected else r
    assert s["eigenvalues"]["negative_before_correction"] == first.negative_count
    c1 = s["c1"] if s["c1"] is not None else 0.0
    c2 = s["c2"] if s["c2"] is not None else 0.0
    same_bits(c1 if method == "lingoes" else c2, r.constant)
    assert s["complex"] == r.complex_warning
    if r.complex_warning:
        same_bits(s["imaginary"], r.imaginary)

    # ordination.txt carries the same eigenvalues and shares of the kept axes.
    text = (out / "ordination.txt").read_text().split("\n")
    k = r.axes
    if k > 0:
        same_bits(np.array(text[1].split("\t"), dtype=float), r.eigenvalues[:k])
        same_bits(np.array(text[4].split("\t"), dtype=float), r.proportion_explained[:k])


def with_cell(d, i, j, v):
    d = d.copy()
    d.iloc[i, j] = v
    return d


def mirrored(d, i, j, v):
    return with_cell(with_cell(d, i, j, v), j, i, v)


# (name, the input, similarity, refused): the words after the place must be
# the same up to the advice, which names each front end's own options.
BAD = [
    ("asymmetric", lambda: with_cell(dune(), 2, 5, 0.25), False, True),
    ("negative", lambda: mirrored(dune(), 1, 3, -0.5), False, True),
    ("diagonal", lambda: with_cell(dune(), 4, 4, 0.5), False, True),
    ("similarity_as_distance", lambda: similarities(), False, True),
    ("distance_as_similarity", lambda: dune(), True, True),
    ("percent", lambda: similarities() * 100, True, True),
    ("one_object", lambda: dune().iloc[:1, :1], False, True),
    # Within the tolerance: a rounding asymmetry and a tiny diagonal pass.
    ("rounding_asymmetry", lambda: with_cell(dune(), 2, 5, dune().iloc[2, 5] * (1 + 5e-9)), False,
     False),
    ("tiny_diagonal", lambda: with_cell(dune(), 4, 4, 1e-13), False, False),
]


def words(message):
    """The words of a finding after its place, without the advice."""
    text = message.strip()
    text = text.split(": ", 1)[1] if text.startswith("pcoa-batch: ") else text
    if text.startswith(("the distance matrix", "the similarity matrix")) or ":" in text[:40]:
        text = text.split(": ", 1)[1]
    # A file names a cell by its line and column, an array by its indices.
    text = re.sub(r"\(\d+, \d+\)( at line \d+, column \d+)?|d\[\d+, \d+\]", "CELL", text)
    return text.replace("--similarity", "similarity=True").split("; is ")[0] \
        .split(" (is this")[0].split("; give a")[0]


@pytest.mark.parametrize("name,make,similarity,refused", BAD, ids=[b[0] for b in BAD])
def test_same_refusals_in_the_same_words(tmp_path, name, make, similarity, refused):
    frame = make()
    options = ["--similarity"] if similarity else []
    run, out = batch(tmp_path, frame, options, expect_ok=False)
    try:
        pcoa.pcoa(frame, similarity=similarity)
        module = None
    except ValueError as e:
        module = str(e)
    if not refused:
        assert run.returncode == 0, run.stderr
        assert module is None
        return
    assert run.returncode == 3
    assert not out.exists()
    assert module is not None
    batch_words = words(run.stderr.split(":", 3)[3] if run.stderr.count(":") >= 3 else run.stderr)
    assert batch_words == words(module), (run.stderr, module)


# Raw tables with a totals line, as a spreadsheet adds one: both front ends
# refuse them, naming the line and its label in the same words.
RAW_BAD = [
    ("totals_row", lambda t: pd.concat([t, t.sum().to_frame("Total").T]), "row", "Total"),
    ("totals_column", lambda t: t.assign(total=t.sum(axis=1)), "column", "total"),
]


@pytest.mark.parametrize("name,make,line,label", RAW_BAD, ids=[b[0] for b in RAW_BAD])
def test_same_refusals_of_raw_tables(tmp_path, name, make, line, label):
    frame = make(species())
    run, out = batch(tmp_path, frame, ["--raw"], expect_ok=False)
    with pytest.raises(ValueError) as e:
        pcoa.distances(frame)
    assert run.returncode == 3 and not out.exists()
    # The batch program counts the lines from 1, as a file does; the module
    # from 0, as numpy does.
    count = frame.shape[0] if line == "row" else frame.shape[1]
    words = f'is the sum of the other {line}s: a totals {line} is not ' + \
        ('an object' if line == "row" else 'a variable') + '; remove it'
    assert run.stderr.endswith(f'{line} {count} ("{label}") {words}\n'), run.stderr
    assert str(e.value) == f"the table's {line} {count - 1} ({label!r}) {words}"
