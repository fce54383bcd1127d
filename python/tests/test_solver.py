"""solver= and axes=: the iterative road against the dense one, bit for bit
against pcoa-batch's full-precision files and across numbers of threads,
its figures over the trace, the options it refuses, and the dense road
taken with a warning where the iterative one cannot serve."""
import json
import subprocess
import warnings

import numpy as np
import pandas as pd
import pytest

import pcoa
from conftest import random_counts, require, same_bits

METHODS = ["none", "lingoes", "cailliez"]


@pytest.fixture(scope="module")
def bray150():
    return pcoa.distances(random_counts(150, 20, 17), "bray")


def aligned(a, b):
    # b's columns turned to a's signs.
    a, b = np.asarray(a), np.asarray(b)
    return b * np.where((a * b).sum(axis=0) < 0, -1.0, 1.0)


@pytest.mark.parametrize("method", METHODS)
def test_the_iterative_road_agrees_with_the_dense_one(bray150, method):
    it = pcoa.pcoa(bray150, method, solver="iterative", axes=5)
    de = pcoa.pcoa(bray150, method, solver="dense", axes=5)
    assert (it.solver, de.solver, it.fallback) == ("iterative", "dense", None)
    assert it.eigenvalues.shape == (5,) and it.coordinates.shape == (150, 5)
    assert de.coordinates.shape == (150, 5) and de.axes == 5
    assert it.corrected == de.corrected
    assert it.constant == pytest.approx(de.constant, rel=1e-11, abs=0)
    top = de.eigenvalues[0]
    np.testing.assert_allclose(it.eigenvalues, de.eigenvalues[:5], rtol=0, atol=1e-12 * top)
    np.testing.assert_allclose(aligned(it.coordinates, de.coordinates), it.coordinates, rtol=0,
                               atol=1e-9 * np.sqrt(top))
    assert it.smallest_before_correction == pytest.approx(de.smallest_before_correction,
                                                          rel=1e-10)
    assert it.negative_before_correction and de.negative_before_correction
    assert it.proportions_over == "trace" and de.proportions_over == "positive"
    # Over the trace of the last pass; after a correction it is the sum of
    # the positive eigenvalues, and the shares are the dense road's.
    same_bits(it.proportion_explained, it.eigenvalues / it.trace)
    if it.corrected:
        np.testing.assert_allclose(it.proportion_explained, de.proportion_explained[:5],
                                   rtol=1e-10)
        assert it.broken_stick_axes == 148 == de.broken_stick_axes
    else:
        assert it.broken_stick_axes == 149
        assert (it.proportion_explained > de.proportion_explained[:5]).all()
    assert it.positive_count is None and it.eigenvalue_sum is None
    assert it.products > 0 and de.products is None


def batch_files(tmp_path, frame, method, threads, axes=("--axes", "4")):
    batch = require("PCOA_BATCH", "src/batch/pcoa-batch")
    frame.to_csv(tmp_path / "input.csv")
    out = tmp_path / f"out-{method}-{threads}"
    subprocess.run([batch, str(tmp_path / "input.csv"), "--correction", method, "--solver",
                    "iterative", *axes, "--threads", str(threads), "-q", "-o", str(out)],
                   check=True, capture_output=True)
    coords = pd.read_csv(out / "coordinates.tsv", sep="\t", index_col=0, dtype=str)
    values = pd.read_csv(out / "eigenvalues.tsv", sep="\t", dtype=str)
    return coords.astype(float).to_numpy(), values, json.loads((out / "summary.json").read_text())


@pytest.mark.parametrize("method", METHODS)
def test_the_same_bits_as_pcoa_batch_for_every_number_of_threads(tmp_path, bray150, method):
    ids = [f"s{i}" for i in range(150)]
    frame = pd.DataFrame(bray150, index=ids, columns=ids)
    one = pcoa.pcoa(frame, method, solver="iterative", axes=4, threads=1)
    for threads in (1, 3, 7):
        r = pcoa.pcoa(frame, method, solver="iterative", axes=4, threads=threads)
        same_bits(r.coordinates, one.coordinates)
        same_bits(r.eigenvalues, one.eigenvalues)
    coords, values, summary = batch_files(tmp_path, frame, method, 3)
    same_bits(coords, one.coordinates)
    columns = list(values.columns)
    same_bits(values[columns[1]].astype(float), one.eigenvalues[: len(values)])
    same_bits(values[columns[2]].astype(float), one.proportion_explained[: len(values)])
    same_bits(values[columns[4]].astype(float), one.broken_stick[: len(values)])
    assert summary["solver"] == "iterative" and summary["products"] == one.products
    assert summary["eigenvalues"]["broken_stick_axes"] == one.broken_stick_axes
    constant = summary["c1"] if method == "lingoes" else summary["c2"]
    assert (constant or 0.0) == one.constant


def test_every_axis_with_the_constant_by_arnoldi(tmp_path, bray150):
    # The dense road with c2 by the Arnoldi iteration: the Special matrix's
    # constant and eigenvalues to the tolerances of the iterative road, and
    # pcoa-batch's bits.
    ar = pcoa.pcoa(bray150, "cailliez", solver="iterative")
    sp = pcoa.pcoa(bray150, "cailliez", solver="dense")
    assert (ar.solver, ar.constant_by, sp.constant_by) == ("dense", "arnoldi", "special matrix")
    assert ar.products > 0 and sp.products is None and ar.fallback is None
    assert ar.constant == pytest.approx(sp.constant, rel=1e-11, abs=0)
    top = sp.eigenvalues[0]
    np.testing.assert_allclose(ar.eigenvalues, sp.eigenvalues, rtol=0, atol=1e-12 * top)
    assert ar.axes == sp.axes == 148 and ar.eigenvalues[-1] >= -ar.tolerance
    np.testing.assert_allclose(aligned(ar.coordinates, sp.coordinates), ar.coordinates, rtol=0,
                               atol=1e-9 * np.sqrt(top))
    ids = [f"s{i}" for i in range(150)]
    frame = pd.DataFrame(bray150, index=ids, columns=ids)
    coords, values, summary = batch_files(tmp_path, frame, "cailliez", 3, axes=())
    assert summary["cailliez_constant_by"] == "arnoldi"
    assert summary["constant_products"] == ar.products and summary["c2"] == ar.constant
    same_bits(coords, ar.coordinates)
    same_bits(values[list(values.columns)[1]].astype(float), ar.eigenvalues)
    # auto takes it from 500 objects, and below keeps the Special matrix.
    assert pcoa.pcoa(bray150, "cailliez").constant_by == "special matrix"


def test_options_it_refuses(bray150):
    cases = [({"solver": "iterative"}, ValueError, "finds the leading axes only; give axes=K"),
             ({"solver": "fast", "axes": 2}, ValueError, "unknown solver 'fast'"),
             ({"solver": 1, "axes": 2}, TypeError, "solver must be a string"),
             ({"axes": 0}, ValueError, "axes is a whole number of at least 1"),
             ({"axes": 2.0}, ValueError, "axes is a whole number")]
    for options, error, says in cases:
        with pytest.raises(error, match=says):
            pcoa.pcoa(bray150, **options)


def test_too_few_objects_take_the_dense_road_with_a_warning():
    d = pcoa.distances(random_counts(12, 20, 3), "bray")
    with pytest.warns(UserWarning, match="too few objects for the iterative road; the dense "
                                         "solver runs instead"):
        r = pcoa.pcoa(d, "cailliez", solver="iterative", axes=2)
    assert r.solver == "dense" and r.fallback.startswith("too few objects")
    assert r.coordinates.shape == (12, 2)
    same_bits(r.eigenvalues, pcoa.pcoa(d, "cailliez").eigenvalues)


def test_auto_takes_the_iterative_road_for_the_leading_axes_of_many_objects():
    d = pcoa.distances(random_counts(1000, 20, 5), "bray")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert pcoa.pcoa(d, axes=2).solver == "iterative"
        assert pcoa.pcoa(d[:999, :999], axes=2).solver == "dense"
        assert pcoa.pcoa(d[:200, :200]).solver == "dense"
