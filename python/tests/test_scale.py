"""Decisions that do not depend on the units: the distances times 10^k,
k = -8 .. 8, give the same corrections, counts and axes, eigenvalues times
10^2k and coordinates times 10^k; the whole range of doubles without an
overflow or a stop; full-precision coordinates; and a double real
eigenvalue of the Special matrix that rounding splits is taken as real."""
import json
import os

import numpy as np
import pandas as pd
import pytest
import scipy.linalg

import pcoa
from conftest import DATA, require, run_program

METHODS = ["none", "lingoes", "cailliez"]


def bray_csv(name):
    d = pd.read_csv(DATA / f"{name}_bray.csv", index_col=0)
    d.index = d.columns = [f"{name}{k}" for k in d.columns]
    return d.to_numpy()


def sequence_like(n=60, seed=4):
    """Distances between 0.001 and 0.1, as between related sequences: a
    tree-like metric with noise, so that some eigenvalues are negative."""
    rng = np.random.default_rng(seed)
    x = rng.normal(size=(n, 4)) * np.array([3.0, 1.0, 0.3, 0.1])
    d = np.sqrt(((x[:, None] - x[None]) ** 2).sum(-1))
    d = d + rng.uniform(0.0, 0.2, size=d.shape)
    d = (d + d.T) / 2.0
    d = 0.001 + 0.099 * (d - d.min()) / (d.max() - d.min())
    np.fill_diagonal(d, 0.0)
    return d


DATASETS = {"mite": lambda: bray_csv("mite"), "sipoo": lambda: bray_csv("sipoo"),
            "sequences": sequence_like}


def apart(e, k, gap=1e-3):
    """The first k axes whose eigenvalues stand apart from their neighbours:
    only those have coordinates that rounding cannot rotate."""
    scale = np.abs(e).max()
    keep = []
    for j in range(k):
        left = abs(e[j] - e[j - 1]) if j > 0 else np.inf
        right = abs(e[j] - e[j + 1]) if j + 1 < len(e) else np.inf
        keep.append(min(left, right) > gap * scale)
    return np.flatnonzero(keep)


def same_analysis(r, base, factor):
    """r is base for distances times factor."""
    assert r.corrected == base.corrected
    assert r.axes == base.axes
    assert (r.positive_count, r.negative_count, r.zero_count) == \
        (base.positive_count, base.negative_count, base.zero_count)
    if base.corrected:
        assert r.first_pass.negative_count == base.first_pass.negative_count
    scale = np.abs(base.eigenvalues).max()
    np.testing.assert_allclose(r.eigenvalues / factor**2, base.eigenvalues, rtol=0,
                               atol=1e-13 * scale)
    power = 2 if r.correction == "lingoes" else 1
    np.testing.assert_allclose(r.constant / factor**power, base.constant, rtol=1e-13)
    np.testing.assert_allclose(r.proportion_explained, base.proportion_explained, rtol=0,
                               atol=1e-13)
    axes = apart(base.eigenvalues, base.axes)
    x = np.asarray(r.coordinates)[:, axes] / factor
    y = np.asarray(base.coordinates)[:, axes]
    signs = np.sign((x * y).sum(0))
    np.testing.assert_allclose(x * signs, y, rtol=0, atol=1e-13 * np.abs(y).max())


@pytest.mark.parametrize("method", METHODS)
@pytest.mark.parametrize("name", DATASETS)
def test_units_change_no_decision(name, method):
    d = DATASETS[name]()
    base = pcoa.pcoa(d, method)
    for k in range(-8, 9):
        same_analysis(pcoa.pcoa(d * 10.0**k, method), base, 10.0**k)


@pytest.mark.parametrize("name", ["mite", "sipoo"])
def test_vegan_decides_as_we_do(name):
    # vegan's wcmdscale on the same distances: its constants and its axes,
    # at every scale (its own tolerance is not scale-free; ours is).
    decisions = pd.read_csv(DATA / f"{name}_vegan_decisions.tsv", sep="\t", index_col=0)
    d = bray_csv(name)
    for method in METHODS:
        for k in (-3, 0, 3):
            r = pcoa.pcoa(d * 10.0**k, method)
            assert r.axes == decisions.loc[method, "axes"], (method, k)
            power = 2 if method == "lingoes" else 1
            assert r.constant / 10.0**(power * k) == pytest.approx(
                decisions.loc[method, "constant"], rel=1e-10, abs=1e-300)


def batch_summary(tmp_path, d, method, tag):
    program = require("PCOA_BATCH", "src/batch/pcoa-batch")
    ids = [f"o{k}" for k in range(len(d))]
    path = tmp_path / f"{tag}.tsv"
    pd.DataFrame(d, index=ids, columns=ids).to_csv(path, sep="\t", float_format="%.17g")
    out = tmp_path / tag
    run = run_program([program, path, "--correction", method, "-o", out, "-q"])
    assert run.returncode == 0, run.stderr
    s = json.loads((out / "summary.json").read_text())
    e = pd.read_csv(out / "eigenvalues.tsv", sep="\t")
    x = pd.read_csv(out / "coordinates.tsv", sep="\t", index_col=0)
    return s, e, x


@pytest.mark.parametrize("method", METHODS)
def test_units_change_no_decision_in_pcoa_batch(tmp_path, method):
    d = sequence_like()
    s0, e0, _ = batch_summary(tmp_path, d, method, "base")
    for k in (-8, -3, 5, 8):
        s, e, x = batch_summary(tmp_path, d * 10.0**k, method, f"k{k}")
        assert s["eigenvalues"] == s0["eigenvalues"] and s["axes"] == s0["axes"]
        assert s["passes"] == s0["passes"]
        np.testing.assert_allclose(e["eigenvalue"] / 10.0**(2 * k), e0["eigenvalue"], rtol=0,
                                   atol=1e-13 * e0["eigenvalue"].abs().max())
        assert np.isfinite(x.to_numpy()).all()


def bray(n, seed):
    rng = np.random.default_rng(seed)
    counts = rng.poisson(rng.gamma(0.5, 4.0, size=(n, 40)))
    counts[counts.sum(1) == 0, 0] = 1
    return pcoa.distances(counts, "bray")


def wide(n, seed):
    """Distances spread from 1e-150 to 1e150."""
    rng = np.random.default_rng(seed)
    d = 10.0 ** rng.uniform(-150.0, 150.0, size=(n, n))
    d = np.sqrt(d * d.T)
    np.fill_diagonal(d, 0.0)
    return d


RANGES = [
    # (name, distances, the factor to the matrix of the unscaled run)
    ("near_1e40", lambda n: bray(n, 1) * 1e40, 1e40),
    ("near_1e-149", lambda n: bray(n, 2) * 1e-149, 1e-149),
    ("from_1e-150_to_1e150", lambda n: wide(n, 3), 1e150),
]
SIZES = {"none": (300, 3000), "lingoes": (300, 1000), "cailliez": (300,)}


@pytest.mark.parametrize("method", METHODS)
@pytest.mark.parametrize("name,make,factor", RANGES, ids=[r[0] for r in RANGES])
def test_the_whole_range_of_doubles(name, make, factor, method):
    if os.environ.get("PCOA_SANITIZED") == "1":
        sizes = SIZES[method][:1]
    else:
        sizes = SIZES[method]
    for n in sizes:
        d = make(n)
        r = pcoa.pcoa(d, method)
        assert np.isfinite(r.eigenvalues).all() and np.isfinite(np.asarray(r.coordinates)).all()
        # The same distances in other units, rounded otherwise: what rounding
        # gives a thousand eigenvalues of a matrix over 300 decades.
        base = pcoa.pcoa(d / factor, method)
        scale = np.abs(base.eigenvalues).max()
        np.testing.assert_allclose(r.eigenvalues / factor**2, base.eigenvalues, rtol=0,
                                   atol=1e-10 * scale)
        assert r.axes == base.axes and r.negative_count == base.negative_count


def test_the_whole_range_in_pcoa_batch(tmp_path):
    s, e, x = batch_summary(tmp_path, wide(200, 5), "cailliez", "wide")
    assert np.isfinite(x.to_numpy()).all() and np.isfinite(e["eigenvalue"]).all()
    assert s["passes"] == 2


@pytest.mark.parametrize("factor", [1e-5, 1.0, 1e5, 1e12])
@pytest.mark.parametrize("method", ["lingoes", "cailliez"])
def test_euclidean_points_need_no_correction_at_any_scale(factor, method):
    # Rounding noise in the eigenvalues of points in 10 dimensions is not a
    # negative eigenvalue, however large the coordinates.
    rng = np.random.default_rng(6)
    x = rng.normal(size=(400, 10)) * factor
    d = np.sqrt(np.maximum(((x[:, None] - x[None]) ** 2).sum(-1), 0.0))
    r = pcoa.pcoa(d, method)
    assert not r.corrected and r.constant == 0.0
    assert r.axes == 10 and r.negative_count == 0


@pytest.mark.parametrize("method", METHODS)
def test_each_column_sums_to_its_eigenvalue(method):
    r = pcoa.pcoa(sequence_like(), method)
    x = np.asarray(r.coordinates)
    e = r.eigenvalues[: r.axes]
    np.testing.assert_allclose((x * x).sum(0), np.abs(e), rtol=1e-14)


def test_coordinates_agree_with_scikit_bio():
    skbio = pytest.importorskip("skbio")
    rng = np.random.default_rng(8)
    points = rng.normal(size=(40, 3)) * np.array([5.0, 2.0, 1.0])
    d = np.sqrt(((points[:, None] - points[None]) ** 2).sum(-1))
    ids = [f"s{k}" for k in range(40)]
    theirs = skbio.stats.ordination.pcoa(skbio.DistanceMatrix(d, ids))
    r = pcoa.pcoa(d)
    assert r.axes == 3
    y = theirs.samples.to_numpy()[:, :3]
    x = np.asarray(r.coordinates)
    x = x * np.sign((x * y).sum(0))
    np.testing.assert_allclose(x, y, rtol=0, atol=1e-12 * np.abs(y).max())


def circulant(values):
    """d(i, j) = values[min(|i - j|, n - |i - j|) - 1] on n = 2 len + 1
    objects: each pair of Fourier modes gives the Special matrix a double
    eigenvalue."""
    n = 2 * len(values) + 1
    k = np.abs(np.subtract.outer(np.arange(n), np.arange(n)))
    k = np.minimum(k, n - k)
    return np.where(k == 0, 0.0, np.asarray([0.0] + list(values))[k])


def special_matrix(d):
    n = len(d)
    j = np.eye(n) - 1.0 / n
    alpha = j @ (-0.5 * d * d) @ j
    delta2 = j @ (-0.5 * d) @ j
    return np.block([[np.zeros((n, n)), 2 * alpha], [-np.eye(n), -4 * delta2]])


@pytest.mark.parametrize("values", [[1.715, 1.009], [2.092, 2.469, 0.909, 0.765, 2.264]])
def test_a_double_special_eigenvalue_is_real(tmp_path, values):
    d = circulant(values)
    w = scipy.linalg.eigvals(special_matrix(d))
    w = w[np.argsort(-w.real)]
    # scipy: the largest is a double real eigenvalue.
    assert abs(w[0].imag) == 0 and abs(w[1].imag) == 0
    assert w[0].real == pytest.approx(w[1].real, rel=1e-12)
    r = pcoa.pcoa(d, "cailliez")
    assert not r.complex_warning
    assert r.constant == pytest.approx(w[0].real, rel=1e-12)
    # The console program calls it complex, and pcoa-batch's listing says
    # why it does not.
    s, _, _ = batch_summary(tmp_path, d, "cailliez", "double")
    assert s["complex"] is False
    listing = (tmp_path / "double" / "listing.txt").read_text()
    assert "it counts as real" in " ".join(listing.split())


def test_the_listing_notes_where_the_console_would_decide_otherwise(tmp_path):
    # mite's distances in thousandths: every negative eigenvalue lies above
    # the console program's -5e-6, and below 2^-26 of the largest.
    d = bray_csv("mite") * 1e-3
    s, _, _ = batch_summary(tmp_path, d, "lingoes", "small")
    assert s["passes"] == 2 and s["eigenvalues"]["negative_before_correction"] > 0
    listing = " ".join((tmp_path / "small" / "listing.txt").read_text().split())
    assert "The largest negative eigenvalue is" in listing
    assert ("count as negative. The console program, which counts below -5e-06 whatever the "
            "scale of the data, would find none and make no correction.") in listing
    # At the scale of the data both decide alike, and there is no note.
    s, _, _ = batch_summary(tmp_path, d * 1e3, "lingoes", "plain")
    assert "Note:" not in (tmp_path / "plain" / "listing.txt").read_text()
