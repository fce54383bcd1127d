"""The module computes the core's own bits: eigenvalues, constants and
coordinates equal, bit for bit, to those of the same analysis through the
core alone (pcoa_core_driver), for each correction and along the raw road;
and the console program's listing and coordinates file, to their five
decimals.  The comparison with pcoa-batch's full-precision files runs where
build/pcoa-batch exists."""
import pathlib
import re

import numpy as np
import pytest

import pcoa
from conftest import (built, core_matrix, core_raw, random_counts, read_table, require,
                      run_program, same_bits)

METHODS = ["none", "lingoes", "cailliez"]


def triangle():
    # Violates the triangle inequality: one negative eigenvalue, -2.
    return np.array([[0.0, 1.0, 4.0], [1.0, 0.0, 1.0], [4.0, 1.0, 0.0]])


def bray_of_counts(n, p, seed):
    return pcoa.distances(random_counts(n, p, seed), "bray")


def euclidean_points():
    # Points in the plane: no negative eigenvalue, so no second pass.
    rng = np.random.default_rng(7)
    x = rng.normal(size=(12, 2))
    return np.sqrt(((x[:, None, :] - x[None, :, :]) ** 2).sum(-1))


MATRICES = {
    "triangle": triangle,
    "dune": lambda: read_table("dune_bray.tsv").to_numpy(),
    "varespec": lambda: read_table("varespec_bray.tsv").to_numpy(),
    "counts60": lambda: bray_of_counts(60, 35, 3),
    "euclidean": euclidean_points,
}


def assert_same_analysis(r, core, method):
    same_bits(r.eigenvalues, core["eigenvalues"])
    same_bits(r.coordinates, core["coordinates"])
    assert r.axes == core["axes"]
    assert r.corrected == (core["passes"] == 2)
    if r.corrected:
        same_bits(r.first_pass.eigenvalues, core["first"])
        expected = -core["lambda"] if method == "lingoes" else core["c2"]
        same_bits(r.constant, expected)
    else:
        assert r.first_pass is None and r.constant == 0.0


@pytest.mark.parametrize("method", METHODS)
@pytest.mark.parametrize("name", MATRICES)
def test_matrix_bits_equal_the_cores(name, method):
    d = MATRICES[name]()
    assert_same_analysis(pcoa.pcoa(d, correction=method), core_matrix(d, method), method)


# The work divided among threads (every core by default) leaves every
# element's operations as they are on one thread.
@pytest.mark.parametrize("method", METHODS)
def test_every_number_of_threads_gives_the_same_bits(method):
    d = bray_of_counts(61, 35, 5)
    one = pcoa.pcoa(d, correction=method, threads=1)
    assert_same_analysis(one, core_matrix(d, method), method)
    for threads in (2, 3, 7):
        r = pcoa.pcoa(d, correction=method, threads=threads)
        same_bits(r.eigenvalues, one.eigenvalues)
        same_bits(r.coordinates, one.coordinates)
        same_bits(r.constant, one.constant)


# The pairs of a raw table divided among threads: the same bits for every
# coefficient.
@pytest.mark.parametrize("coefficient", ["bray", "sqrt-bray", "chisq", "hellinger", "euclidean"])
def test_distances_give_the_same_bits_with_every_number_of_threads(coefficient):
    y = random_counts(83, 9, 4) + 1.0
    one = pcoa.distances(y, coefficient, threads=1)
    for threads in (2, 3, 7, None):
        same_bits(pcoa.distances(y, coefficient, threads=threads), one)


# The kernels choose a vector width from the processor; the module on this
# machine computes the bits of the portable form, which every processor
# runs.  (Where the processor has no AVX2 both are the portable form.)
@pytest.mark.parametrize("method", METHODS)
@pytest.mark.parametrize("name", ["dune", "counts60"])
def test_bits_equal_the_portable_kernels(name, method):
    d = MATRICES[name]()
    assert_same_analysis(pcoa.pcoa(d, correction=method),
                         core_matrix(d, method, kernels="portable"), method)


@pytest.mark.parametrize("method", METHODS)
def test_similarity_bits_equal_the_cores(method):
    s = 1.0 - read_table("dune_bray.tsv").to_numpy()
    r = pcoa.pcoa(s, correction=method, similarity=True)
    assert_same_analysis(r, core_matrix(s, method, similarity=True), method)


RAW_ROADS = [
    (None, "bray", "cailliez"),
    ("sqrt", "bray", "lingoes"),
    ("root4", "sqrt-bray", "cailliez"),
    ("ln1", "chisq", "lingoes"),
    (None, "hellinger", "none"),
    ("log10-1", "euclidean", "cailliez"),
    ("ln", "euclidean", "lingoes"),
    ("log10", "euclidean", "none"),
]


@pytest.mark.parametrize("transform,coefficient,method", RAW_ROADS)
def test_raw_road_bits_equal_the_cores(transform, coefficient, method):
    x = random_counts(40, 25, 11)
    if transform in ("ln", "log10"):
        x = x + 0.5  # in the logarithm's domain
    d = pcoa.distances(x, coefficient, transform)
    r = pcoa.pcoa(d, correction=method)
    assert_same_analysis(r, core_raw(x, method, transform, coefficient), method)


# The console program, driven as a user drives it; its listing shows
# eigenvalues with 5 decimals and its coordinates file the same.
CONSOLE_METHOD = {"lingoes": "1", "cailliez": "2", "none": "3"}


def console_run(tmp_path, d, method):
    binary = require("PCOA_BINARY", "pcoa")
    n = d.shape[0]
    (tmp_path / "d.txt").write_text("\n".join(" ".join(repr(float(v)) for v in row) for row in d))
    answers = f"0\n1\nd.txt\n{n}\n0\n{CONSOLE_METHOD[method]}\n1\ncoords.txt\n"
    run = run_program([binary], input=answers, cwd=tmp_path, check=True)
    # The lines of numbers below each heading of eigenvalues.
    blocks = re.findall(r"PCoA eigenvalues\n((?:[ \d.+-]+\n)+)", run.stdout)
    eigenvalues = [np.array(b.split(), dtype=float) for b in blocks]
    coords = np.array((tmp_path / "coords.txt").read_text().split(), dtype=float)
    return run.stdout, eigenvalues, coords


@pytest.mark.parametrize("method", METHODS)
def test_console_listing_agrees_to_its_decimals(tmp_path, dune_bray, method):
    d = dune_bray.to_numpy()
    r = pcoa.pcoa(d, correction=method)
    listing, eigenvalues, coords = console_run(tmp_path, d, method)
    assert len(eigenvalues) == (2 if r.corrected else 1)
    np.testing.assert_allclose(eigenvalues[-1], r.eigenvalues, rtol=0, atol=5.1e-6)
    if r.corrected:
        np.testing.assert_allclose(eigenvalues[0], r.first_pass.eigenvalues, rtol=0, atol=5.1e-6)
        shown = re.search(r"(?:largest negative eigenvalue is|Special matrix is)\s+(\S+)", listing)
        constant = -float(shown.group(1)) if method == "lingoes" else float(shown.group(1))
        assert abs(constant - r.constant) <= 5.1e-11
    np.testing.assert_allclose(coords.reshape(r.coordinates.shape), r.coordinates, rtol=0,
                               atol=5.1e-6)


# pcoa-batch writes coordinates.tsv (a header "id PC1 ... PCk", tab
# separated, values in shortest round-trip form) and eigenvalues.tsv (axis,
# eigenvalue, proportion explained, cumulative, broken stick) into the new
# folder named by -o; it reads a CSV with a header row and a first column of
# labels, as pandas writes it, and takes the module's names for the
# corrections, transformations and coefficients.
def batch_run(tmp_path, frame, options):
    batch = built("PCOA_BATCH", "src/batch/pcoa-batch")
    if batch is None:
        pytest.skip("pcoa-batch is not built: nothing to compare its full-precision files with")
    frame.to_csv(tmp_path / "input.csv")
    out = tmp_path / "out"
    run_program([batch, tmp_path / "input.csv", *options, "-o", out], check=True)
    coords = [line.split("\t") for line in (out / "coordinates.tsv").read_text().splitlines()]
    values = [line.split("\t") for line in (out / "eigenvalues.tsv").read_text().splitlines()]
    return coords, values


def assert_same_as_batch(coords, values, r, ids):
    assert coords[0] == ["id"] + [f"PC{j}" for j in range(1, r.axes + 1)]
    assert [row[0] for row in coords[1:]] == [str(i) for i in ids]
    same_bits(np.array([[float(v) for v in row[1:]] for row in coords[1:]]), r.coordinates)
    rows = [row for row in values if row and row[0].isdigit()]
    same_bits(np.array([float(row[1]) for row in rows]), r.eigenvalues[: len(rows)])


@pytest.mark.parametrize("method", METHODS)
def test_batch_full_precision_files_equal_the_module(tmp_path, dune_bray, method):
    d = dune_bray.copy()
    d.index = d.columns = [f"site{k}" for k in dune_bray.index]
    coords, values = batch_run(tmp_path, d, ["--correction", method])
    r = pcoa.pcoa(d, correction=method)
    assert_same_as_batch(coords, values, r, d.index)


@pytest.mark.parametrize("transform,coefficient,method", RAW_ROADS[:4])
def test_batch_raw_road_equals_the_module(tmp_path, dune, transform, coefficient, method):
    table = dune.copy()
    table.index = [f"site{k}" for k in dune.index]
    options = ["--raw", "--coefficient", coefficient, "--correction", method]
    if transform is not None:
        options += ["--transform", transform]
    coords, values = batch_run(tmp_path, table, options)
    r = pcoa.pcoa(pcoa.distances(table, coefficient, transform), correction=method)
    assert_same_as_batch(coords, values, r, table.index)
