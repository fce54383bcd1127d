"""Against independent computations on real data: vegan's and ade4's
distances, eigenvalues, constants and coordinates (fixtures made by
data/make_fixtures.R), and scikit-bio's own pcoa where it applies."""
import warnings

import numpy as np
import pytest

import pcoa
from conftest import DATA, read_table

DATASETS = ["dune", "varespec"]

# Each raw road and the fixture vegan computed for it.
ROADS = [
    ("bray", None, "bray"),
    ("sqrt-bray", None, "sqrt_bray"),
    ("bray", "sqrt", "sqrt_then_bray"),
    ("chisq", None, "chi_square"),
    ("hellinger", None, "hellinger"),
    ("euclidean", "ln1", "log1p_then_euclidean"),
    ("euclidean", "root4", "fourth_root_then_euclidean"),
]


@pytest.mark.parametrize("coefficient,transform,fixture", ROADS)
@pytest.mark.parametrize("name", DATASETS)
def test_distances_match_vegan(name, coefficient, transform, fixture):
    table = read_table(f"{name}.tsv")
    expected = read_table(f"{name}_{fixture}.tsv")
    d = pcoa.distances(table, coefficient, transform)
    assert list(d.index) == list(expected.index)
    np.testing.assert_allclose(d.to_numpy(), expected.to_numpy(), rtol=1e-13, atol=1e-15)


def nonzero(values):
    """The eigenvalues that are not zero, largest first: peers drop the
    zeros (the centring's among them) while pcoa keeps all n."""
    values = np.asarray(values)
    return values[np.abs(values) > 1e-9 * np.abs(values).max()]


def constants(name):
    rows = [line.split("\t") for line in (DATA / f"{name}_constants.tsv").read_text().splitlines()]
    return {(source, method): float(value) for source, method, value in rows[1:]}


def same_up_to_sign(ours, theirs, k):
    a, b = np.asarray(ours)[:, :k], np.asarray(theirs)[:, :k]
    signs = np.sign((a * b).sum(axis=0))
    assert (signs != 0).all()
    # The core scales each axis by the single-precision root of its
    # eigenvalue: agreement to a few parts in 10^8.
    np.testing.assert_allclose(a * signs, b, rtol=0, atol=1e-7 * np.abs(b).max())


@pytest.mark.parametrize("method", ["none", "lingoes", "cailliez"])
@pytest.mark.parametrize("name", DATASETS)
def test_analysis_matches_vegan(name, method):
    d = read_table(f"{name}_bray.tsv")
    r = pcoa.pcoa(d, correction=method)
    expected = np.loadtxt(DATA / f"{name}_{method}_eigenvalues.txt")
    ours = nonzero(r.eigenvalues)
    np.testing.assert_allclose(ours, nonzero(expected), rtol=1e-10, atol=1e-12)
    coords = read_table(f"{name}_{method}_coordinates.tsv")
    assert r.axes == coords.shape[1]
    same_up_to_sign(r.coordinates, coords, r.axes)
    if method != "none":
        assert r.corrected and r.first_pass.negative_count > 0
        assert r.constant == pytest.approx(constants(name)[("vegan", method)], rel=1e-11)
        # Corrected distances are Euclidean: nothing below -5e-6 is left.
        assert r.negative_count == 0


@pytest.mark.parametrize("method", ["lingoes", "cailliez"])
@pytest.mark.parametrize("name", DATASETS)
def test_corrections_match_ade4(name, method):
    r = pcoa.pcoa(read_table(f"{name}_bray.tsv"), correction=method)
    assert r.constant == pytest.approx(constants(name)[("ade4", method)], rel=1e-11)
    expected = np.loadtxt(DATA / f"{name}_{method}_ade4_eigenvalues.txt")
    np.testing.assert_allclose(nonzero(r.eigenvalues)[: len(expected)], expected, rtol=1e-10)


@pytest.fixture(scope="module")
def skbio():
    return pytest.importorskip("skbio", reason="scikit-bio is not installed")


@pytest.mark.parametrize("name", DATASETS)
def test_uncorrected_analysis_matches_scikit_bio(skbio, name):
    from skbio.stats.ordination import pcoa as skbio_pcoa

    d = read_table(f"{name}_bray.tsv")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)
        theirs = skbio_pcoa(skbio.DistanceMatrix(d.to_numpy(), ids=list(d.index)))
    r = pcoa.pcoa(d)
    k = r.axes
    # scikit-bio zeroes the negative eigenvalues; the positive ones, their
    # shares and their axes agree.
    np.testing.assert_allclose(r.eigenvalues[:k], theirs.eigvals.to_numpy()[:k], rtol=1e-10)
    assert (theirs.eigvals.to_numpy()[k:] <= 1e-9).all()
    np.testing.assert_allclose(r.proportion_explained, theirs.proportion_explained.to_numpy(),
                               rtol=1e-10, atol=1e-12)
    assert list(theirs.samples.index) == list(r.coordinates.index)
    same_up_to_sign(r.coordinates, theirs.samples.to_numpy(), k)


def test_broken_stick_by_hand():
    # Three axes: (1 + 1/2 + 1/3)/3, (1/2 + 1/3)/3, (1/3)/3.
    x = np.array([[0, 0, 0], [1, 0, 0], [0, 2, 0], [0, 0, 3.]])
    d = np.sqrt(((x[:, None] - x[None]) ** 2).sum(-1))
    r = pcoa.pcoa(d)
    assert r.axes == 3
    # Four objects give four eigenvalues; the fourth is zero and has no stick.
    np.testing.assert_allclose(r.broken_stick, [11 / 18, 5 / 18, 2 / 18, 0], rtol=1e-15)
    assert r.cumulative_proportion[-1] == 1.0
