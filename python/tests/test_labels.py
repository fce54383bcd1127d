"""Labels travel from a DataFrame or a DistanceMatrix to the coordinates
and to scikit-bio's OrdinationResults, which writes and reads back."""
import numpy as np
import pandas as pd
import pytest

import pcoa
from conftest import read_table, same_bits


def test_dataframe_labels_reach_the_coordinates(dune_bray):
    # Labels in an order of their own, so that a sorted or positional
    # labelling would show.
    order = np.random.default_rng(5).permutation(len(dune_bray))
    d = dune_bray.iloc[order, order]
    d.index = d.columns = [f"site {k}" for k in dune_bray.index[order]]
    r = pcoa.pcoa(d, correction="lingoes")
    assert isinstance(r.coordinates, pd.DataFrame)
    assert list(r.coordinates.index) == list(d.index)
    assert list(r.coordinates.columns) == [f"PC{j}" for j in range(1, r.axes + 1)]
    plain = pcoa.pcoa(d.to_numpy(), correction="lingoes")
    assert isinstance(plain.coordinates, np.ndarray) and plain.ids is None
    same_bits(r.coordinates.to_numpy(), plain.coordinates)


def test_distances_of_a_dataframe_keep_its_index(dune):
    d = pcoa.distances(dune, "hellinger")
    assert list(d.index) == list(d.columns) == list(dune.index)
    r = pcoa.pcoa(d)
    assert list(r.coordinates.index) == list(dune.index)


@pytest.fixture(scope="module")
def skbio():
    return pytest.importorskip("skbio", reason="scikit-bio is not installed")


def test_distance_matrix_ids_reach_the_coordinates(skbio, dune_bray):
    ids = [f"s{k}" for k in dune_bray.index]
    dm = skbio.DistanceMatrix(dune_bray.to_numpy(), ids=ids)
    r = pcoa.pcoa(dm, correction="cailliez")
    assert list(r.coordinates.index) == ids
    same_bits(r.coordinates.to_numpy(), pcoa.pcoa(dune_bray.to_numpy(), "cailliez").coordinates)


@pytest.mark.parametrize("method", ["none", "lingoes", "cailliez"])
def test_to_skbio_writes_and_reads_back(skbio, tmp_path, dune_bray, method):
    ids = [f"s{k}" for k in dune_bray.index]
    r = pcoa.pcoa(skbio.DistanceMatrix(dune_bray.to_numpy(), ids=ids), correction=method)
    res = r.to_skbio()
    assert isinstance(res, skbio.OrdinationResults)
    assert list(res.samples.index) == ids
    assert list(res.eigvals.index) == list(res.samples.columns) == list(r.coordinates.columns)
    same_bits(res.eigvals.to_numpy(), r.eigenvalues[: r.axes])
    path = tmp_path / "ordination.txt"
    res.write(str(path))
    back = skbio.OrdinationResults.read(str(path))
    assert list(back.samples.index) == ids
    np.testing.assert_allclose(back.samples.to_numpy(), r.coordinates.to_numpy(), rtol=1e-15)
    np.testing.assert_allclose(back.eigvals.to_numpy(), r.eigenvalues[: r.axes], rtol=1e-15)
    np.testing.assert_allclose(back.proportion_explained.to_numpy(),
                               r.proportion_explained[: r.axes], rtol=1e-15)


def test_to_skbio_without_labels_numbers_the_objects(skbio):
    r = pcoa.pcoa(np.array([[0, 1, 4], [1, 0, 1], [4, 1, 0.]]), correction="cailliez")
    assert list(r.to_skbio().samples.index) == ["0", "1", "2"]


@pytest.mark.parametrize("index,columns,message", [
    (["a", "b", "a"], ["a", "b", "a"], "has the label 'a' twice"),
    (["a", "b", "c"], ["a", "c", "b"], "the DataFrame's index and columns differ"),
])
def test_labels_that_cannot_name_objects(index, columns, message):
    d = pd.DataFrame([[0, 1, 2], [1, 0, 1], [2, 1, 0.]], index=index, columns=columns)
    with pytest.raises(ValueError, match=message):
        pcoa.pcoa(d)


def test_labels_read_back_from_a_file_as_numbers_and_text():
    # read_csv gives the rows numbers and the header text: the same labels.
    d = read_table("dune_bray.tsv")
    assert d.index.dtype.kind == "i" and d.columns.dtype == object
    assert list(pcoa.pcoa(d).coordinates.index) == list(d.index)


# The likely slips name the call that was meant.
def test_a_raw_table_given_to_pcoa_points_to_distances():
    table = pd.DataFrame(np.arange(15.).reshape(5, 3), index=list("abcde"),
                         columns=["sp1", "sp2", "sp3"])
    with pytest.raises(ValueError, match=r"not square: 5 rows of 3 columns; is this a raw "
                                         r"table.*pcoa\.distances\(table\)"):
        pcoa.pcoa(table)
    square = pd.DataFrame(np.eye(3), index=list("abc"), columns=["sp1", "sp2", "sp3"])
    with pytest.raises(ValueError, match=r"index and columns differ \(index \['a', 'b', 'c'\], "
                                         r"columns \['sp1', 'sp2', 'sp3'\]\).*"
                                         r"pcoa\.distances\(table\)"):
        pcoa.pcoa(square)


def test_a_distance_matrix_given_to_distances_is_warned_of():
    d = pd.DataFrame([[0, 1, 2], [1, 0, 1], [2, 1, 0.]], index=list("abc"), columns=list("abc"))
    with pytest.warns(UserWarning, match=r"as a distance matrix is.*pcoa\.pcoa\(\) itself"):
        pcoa.distances(d)
    with pytest.warns(UserWarning, match="pcoa.pcoa"):
        pcoa.distances(d.to_numpy())
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        # A table of counts: not square, or not symmetric, or not zero on
        # its diagonal.
        pcoa.distances(np.array([[0, 1, 2], [1, 0, 1.]]))
        pcoa.distances(np.array([[0, 1, 2], [2, 0, 1], [1, 2, 0.]]))
        pcoa.distances(np.array([[1, 1, 2], [1, 0, 1], [2, 1, 0.]]))
