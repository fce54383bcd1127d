"""Result.project() and Result.fit(): the same numbers, bit for bit, as
pcoa-batch's variables.tsv and fit.tsv on dune and its environment, the
projection against scikit-bio's pcoa_biplot, and the refusals."""

import numpy as np
import pandas as pd
import pytest

import pcoa
from conftest import ROOT, require, run_program

FIT = ROOT / "tests" / "batch" / "data" / "fit"


def dune():
    table = pd.read_csv(FIT / "dune.csv", index_col=0)
    table.index = table.index.map(str)
    env = pd.read_csv(FIT / "dune-env.tsv", sep="\t", index_col=0, skiprows=[1])
    env.index = env.index.map(str)
    # The types line makes the coded classes categorical; so does str here.
    for name in ["Moisture", "Manure"]:
        env[name] = env[name].astype(str)
    return table, env


def test_the_same_numbers_as_pcoa_batch(tmp_path):
    program = require("PCOA_BATCH", "src/batch/pcoa-batch")
    table, env = dune()
    # Both analyse the same distances, written in full and read back.
    matrix = tmp_path / "bray.csv"
    pcoa.distances(table, "bray").to_csv(matrix, float_format="%.17g")
    out = tmp_path / "out"
    run_program([program, matrix, "-q", "--project", FIT / "dune.csv", "--fit",
                 FIT / "dune-env.tsv", "--seed", "5", "-o", out], check=True)
    r = pcoa.pcoa(pd.read_csv(matrix, index_col=0, float_precision="round_trip").rename(index=str))
    variables = pd.read_csv(out / "variables.tsv", sep="\t", index_col=[0, 1],
                            float_precision="round_trip")
    mine = r.project(table)
    assert list(mine.index) == [(str(a), b) for a, b in variables.index]
    np.testing.assert_array_equal(mine.to_numpy(), variables.to_numpy())
    fit = pd.read_csv(out / "fit.tsv", sep="\t", keep_default_na=False, dtype={"level": str},
                      float_precision="round_trip")
    mine = r.fit(env, seed=5)
    assert list(mine.columns) == list(fit.columns)
    assert mine[["variable", "kind", "level"]].values.tolist() == \
        fit[["variable", "kind", "level"]].values.tolist()
    np.testing.assert_array_equal(mine[["PC1", "PC2", "r2", "p"]].to_numpy(dtype=float),
                                  fit[["PC1", "PC2", "r2", "p"]].to_numpy(dtype=float))


def test_the_projection_is_scikit_bios_biplot():
    skbio = pytest.importorskip("skbio", reason="scikit-bio is not installed")
    from skbio.stats.ordination import pcoa_biplot
    table, _ = dune()
    r = pcoa.pcoa(pcoa.distances(table, "bray"))
    theirs = pcoa_biplot(r.to_skbio(), table.astype(float)).features
    mine = r.project(table).xs("biplot", level="score")
    np.testing.assert_allclose(mine.to_numpy(), theirs.to_numpy(), rtol=0, atol=1e-12)


def test_the_same_seed_the_same_p_values():
    table, env = dune()
    r = pcoa.pcoa(pcoa.distances(table, "bray"))
    a, b = r.fit(env, permutations=199, seed=3), r.fit(env, permutations=199, seed=3)
    pd.testing.assert_frame_equal(a, b)
    assert r.fit(env, permutations=0)["p"].isna().all()


@pytest.mark.parametrize("change, words", [
    (lambda e: e.assign(A1=e["A1"].where(e.index != "4")), "no value for the object '4'"),
    (lambda e: e.assign(A1=1.0), "has one value for every object"),
    (lambda e: e.drop(index="7"), "no row for 1 object: '7'"),
])
def test_refusals(change, words):
    table, env = dune()
    r = pcoa.pcoa(pcoa.distances(table, "bray"))
    with pytest.raises(ValueError, match=words):
        r.fit(change(env))
    with pytest.raises(ValueError, match="more axes than"):
        r.fit(env, axes=r.axes + 1)
    with pytest.raises(ValueError, match="no row for 1 object"):
        r.project(table.drop(index="3"))
