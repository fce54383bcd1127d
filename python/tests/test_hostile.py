"""Arguments a user should not pass never crash the interpreter: each
raises TypeError or ValueError with a message, and no input array is ever
changed.  Layouts and dtypes that hold the same numbers give the same bits."""
import numpy as np
import pandas as pd
import pytest

import pcoa
from pcoa import _core
from conftest import same_bits

D = np.array([[0.0, 1.0, 4.0], [1.0, 0.0, 1.0], [4.0, 1.0, 0.0]])


def read_only(a):
    a = a.copy()
    a.setflags(write=False)
    return a


HOSTILE_MATRICES = [
    # (argument, exception, words of the message)
    (np.zeros(5), ValueError, "must be 2-D, got 1-D with shape (5,)"),
    (np.zeros((2, 2, 2)), ValueError, "must be 2-D, got 3-D"),
    (np.zeros((0, 0)), ValueError, "the matrix holds no object; an analysis needs at least 2"),
    (np.zeros((1, 1)), ValueError, "the matrix holds one object; an analysis needs at least 2"),
    (np.zeros((2, 0)), ValueError, "the matrix is not square: 2 rows of 0 values"),
    (np.zeros((2, 3)), ValueError, "the matrix is not square: 2 rows of 3 values"),
    ([], ValueError, "must be 2-D"),
    ([[0, 1], [1]], TypeError, "must be a 2-D array of numbers"),
    (D.astype(bool), TypeError, "is boolean"),
    (D.astype(complex), TypeError, "holds complex numbers"),
    (D.astype(object), TypeError, "must hold real numbers, not object values"),
    (np.array([["0", "1"], ["1", "0"]]), TypeError, "must hold real numbers"),
    ("0 1\n1 0", TypeError, "got str"),
    (None, TypeError, "got NoneType"),
    (3.0, TypeError, "got float"),
    # A masked array: refused when a value is masked, its data used when none is.
    (np.ma.masked_array(D, mask=D > 3), ValueError,
     "is a masked array with 2 masked values, the first at (0, 2): the analysis needs every "
     "value"),
    (np.ma.masked_array(D, mask=False), None, None),
    (pd.DataFrame({"a": [0.0, 1.0], "b": ["x", "y"]}, index=["a", "b"]), TypeError,
     "has columns that are not real numbers: 'b'"),
    (pd.DataFrame({"a": [0.0, 1.0], "b": [True, False]}, index=["a", "b"]), TypeError,
     "has columns that are not real numbers: 'b'"),
    (pd.DataFrame({"a": pd.array([0, None], dtype="Int64"), "b": [1.0, 0.0]}, index=["a", "b"]),
     ValueError, "at row 1, column 0 ('b', 'a'): the distance nan is not finite"),
    (pd.DataFrame(np.zeros((2, 2)), columns=pd.MultiIndex.from_tuples([(0, 0), (0, 1)])),
     TypeError, "single level"),
    (np.array([[0.0, 1e308], [1e308, 0.0]], dtype=np.longdouble) * 10, ValueError,
     "at (0, 1): beyond the range of double precision"),
    (np.array([[0.0, np.inf], [np.inf, 0.0]], dtype=np.longdouble), ValueError,
     "at row 0, column 1: the distance inf is not finite"),
]


@pytest.mark.parametrize("arg,error,words", HOSTILE_MATRICES)
def test_hostile_matrices(arg, error, words):
    before = arg.copy() if hasattr(arg, "copy") else arg
    if error is None:
        pcoa.pcoa(arg)
    else:
        with pytest.raises(error) as e:
            pcoa.pcoa(arg)
        assert words in str(e.value)
    if isinstance(arg, np.ndarray):
        np.testing.assert_array_equal(arg, before)
    if isinstance(arg, pd.DataFrame):
        pd.testing.assert_frame_equal(arg, before)


HOSTILE_OPTIONS = [
    (dict(correction="Cailliez"), ValueError,
     "unknown correction 'Cailliez': use one of none, lingoes, cailliez"),
    (dict(correction=2), TypeError, "correction must be a string"),
    (dict(similarity="yes"), TypeError, "similarity must be True or False"),
    (dict(similarity=1), TypeError, "similarity must be True or False"),
    (dict(threads=0), ValueError, "threads must be at least 1"),
    (dict(threads="4"), TypeError, "threads must be a whole number"),
    (dict(threads=True), TypeError, "threads must be a whole number"),
    (dict(threads=2**31), ValueError, "threads must be at most 1024, got 2147483648"),
    (dict(threads=2**64), ValueError, "threads must be at most 1024, got 18446744073709551616"),
    (dict(threads=np.int64(1025)), ValueError, "threads must be at most 1024, got 1025"),
]


@pytest.mark.parametrize("kwargs,error,words", HOSTILE_OPTIONS)
def test_hostile_options(kwargs, error, words):
    with pytest.raises(error, match=words):
        pcoa.pcoa(D, **kwargs)


def test_unknown_keyword_is_a_type_error():
    with pytest.raises(TypeError):
        pcoa.pcoa(D, method="lingoes")


HOSTILE_TABLES = [
    (dict(table=np.zeros(3)), ValueError, "must be 2-D"),
    (dict(table=np.zeros((1, 3))), ValueError, "the table has 1 object: at least 2"),
    (dict(table=np.zeros((3, 0))), ValueError, "the table has no variables (columns)"),
    (dict(table=np.ones((3, 2), dtype=bool)), TypeError, "is boolean"),
    (dict(table=np.ones((3, 2), dtype=complex)), TypeError, "complex"),
    (dict(table=np.ones((3, 2)), coefficient="jaccard"), ValueError,
     "unknown coefficient 'jaccard': use one of bray, sqrt-bray, chisq, hellinger, "
     "euclidean"),
    (dict(table=np.ones((3, 2)), transform="log"), ValueError,
     "unknown transform 'log': use one of none, sqrt, root4, ln, ln1, log10, log10-1"),
    (dict(table=np.ones((3, 2)), coefficient="Bray"), ValueError, "unknown coefficient 'Bray'"),
    (dict(table=np.ones((3, 2)), transform=1), TypeError, "transform must be a string"),
    (dict(table=np.ones((3, 2)), threads=0), ValueError, "threads must be at least 1"),
    (dict(table=np.ones((3, 2)), threads=2.0), TypeError, "threads must be a whole number"),
    (dict(table=np.ones((3, 2)), threads=2**31), ValueError, "threads must be at most 1024"),
    (dict(table=np.ma.masked_array(np.ones((3, 2)), mask=[[0, 0], [0, 1], [0, 0]])), ValueError,
     "the table is a masked array with 1 masked value, the first at (1, 1)"),
    # Missing labels are one label: two of them are a duplicate.
    (dict(table=pd.DataFrame(np.ones((3, 2)), index=[float("nan"), float("nan"), "c"])),
     ValueError, "has the label nan twice: labels must be unique (missing labels are all the "
     "same)"),
    (dict(table=pd.DataFrame(np.ones((3, 2)), index=[None, np.nan, "c"])),
     ValueError, "has the label nan twice"),
    (dict(table=pd.DataFrame({"a": [1, 2], "site": ["x", "y"]})), TypeError,
     "columns that are not real numbers: 'site'"),
]


@pytest.mark.parametrize("kwargs,error,words", HOSTILE_TABLES)
def test_hostile_tables(kwargs, error, words):
    with pytest.raises(error) as e:
        pcoa.distances(**kwargs)
    assert words in str(e.value)


@pytest.mark.parametrize("call", [
    lambda: _core.analyse(np.zeros(3), "none", False, 1),
    lambda: _core.analyse(np.zeros((2, 3)), "none", False, 1),
    lambda: _core.analyse(np.zeros((0, 0)), "none", False, 1),
    lambda: _core.analyse(D, "other", False, 1),
    lambda: _core.transform(np.zeros((2, 0)), "sqrt"),
    lambda: _core.distance(np.zeros((0, 2)), "bray", 1),
    lambda: _core.distance(np.ones((2, 2)), "unknown", 1),
    lambda: _core.distance(np.ones((2, 2)), "bray", 0),
])
def test_the_extension_refuses_what_it_cannot_read(call):
    with pytest.raises(ValueError):
        call()


def big_symmetric():
    x = np.random.default_rng(1).random((16, 3))
    return np.sqrt(((x[:, None] - x[None]) ** 2).sum(-1)) ** 0.5  # not Euclidean


@pytest.mark.parametrize("layout", [
    lambda d: np.asfortranarray(d),
    lambda d: np.kron(d, np.ones((2, 3)))[::2, ::3],  # strided, not contiguous
    lambda d: d.T,
    read_only,
    lambda d: d.tolist(),
    lambda d: pd.DataFrame(d),
])
def test_layouts_give_the_same_bits(layout):
    d = big_symmetric()
    expected = pcoa.pcoa(d, correction="cailliez")
    arg = layout(d)
    before = np.array(arg, copy=True)
    r = pcoa.pcoa(arg, correction="cailliez")
    same_bits(r.eigenvalues, expected.eigenvalues)
    same_bits(np.asarray(r.coordinates), expected.coordinates)
    np.testing.assert_array_equal(np.asarray(arg), before)


def test_integer_and_float32_inputs_are_read_as_their_values():
    x = np.random.default_rng(4).poisson(2.0, size=(12, 7)) + 1
    expected = pcoa.distances(x.astype(float), "bray", "sqrt")
    for dtype in (np.int8, np.int64, np.uint16, np.float32):
        before = x.astype(dtype)
        arg = before.copy()
        same_bits(pcoa.distances(arg, "bray", "sqrt"), expected)
        np.testing.assert_array_equal(arg, before)
    d = np.array([[0, 3, 4], [3, 0, 5], [4, 5, 0]], dtype=np.int32)
    same_bits(pcoa.pcoa(d).eigenvalues, pcoa.pcoa(d.astype(float)).eigenvalues)


def test_the_table_is_never_changed_by_a_transformation():
    x = read_only(np.array([[1.0, 4.0], [9.0, 16.0], [0.5, 2.0]]))
    for transform in ("sqrt", "root4", "ln", "ln1", "log10", "log10-1"):
        pcoa.distances(x, "euclidean", transform)
    np.testing.assert_array_equal(x, [[1.0, 4.0], [9.0, 16.0], [0.5, 2.0]])


def test_two_objects_and_a_zero_matrix():
    r = pcoa.pcoa(np.array([[0.0, 2.0], [2.0, 0.0]]))
    assert r.axes == 1 and r.eigenvalues[0] == pytest.approx(2.0, rel=1e-15)
    assert abs(r.coordinates[0, 0]) == pytest.approx(1.0, rel=1e-7)
    z = pcoa.pcoa(np.zeros((3, 3)), correction="cailliez")
    assert z.axes == 0 and z.coordinates.shape == (3, 0) and not z.corrected
    assert (z.proportion_explained == 0).all()
