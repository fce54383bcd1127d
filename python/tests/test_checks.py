"""Every check of the data raises ValueError with its message, naming the
first offending place; a stopped analysis raises ConvergenceError with the
stop's text; a 1,000-object call agrees with numpy."""
import re

import numpy as np
import pandas as pd
import pytest

import pcoa
from conftest import random_counts


def matrix(*changes, n=4, similarity=False):
    """A valid n x n matrix (distances, or similarities) with values set at
    (i, j): v, one at a time, on one side only."""
    rng = np.random.default_rng(2)
    x = rng.random((n, 2))
    d = np.sqrt(((x[:, None] - x[None]) ** 2).sum(-1)) / 2.0
    if similarity:
        d = 1.0 - d
    for i, j, v in changes:
        d[i, j] = v
    return d


def symmetric(i, j, v, **kw):
    return matrix((i, j, v), (j, i, v), **kw)


MATRIX_CHECKS = [
    # (matrix, similarity, the message)
    (np.zeros((3, 4)), False, "the distance matrix: the matrix is not square: 3 rows of 4 "
     "values; is this a raw table? pcoa.distances() turns one into distances"),
    (matrix((1, 2, np.nan)), False,
     "the distance matrix at row 1, column 2: the distance nan is not finite; give finite values"),
    (matrix((3, 0, -np.inf)), False,
     "the distance matrix at row 3, column 0: the distance -inf is not finite; "
     "give finite values"),
    (matrix((0, 2, 0.5), (2, 0, 0.7)), False,
     "the distance matrix: the matrix is not symmetric: d[2, 0] is 0.7 but d[0, 2] is 0.5; "
     "give a symmetric matrix"),
    # The first pair row by row over the upper triangle, (1, 3) before (2, 3).
    (matrix((2, 3, 0.25), (1, 3, 0.125)), False,
     "the distance matrix: the matrix is not symmetric: d[3, 1] is "),
    # Beyond the first block of rows compared with their mirror at a time:
    # the pair told is still the first row by row, whichever block holds it.
    (matrix((260, 270, 0.5), n=300), False,
     "the distance matrix: the matrix is not symmetric: d[270, 260] is "),
    (matrix((255, 256, 0.5), (257, 258, 0.5), n=300), False,
     "the distance matrix: the matrix is not symmetric: d[256, 255] is "),
    (matrix((290, 3, 0.5), (10, 20, 0.5), n=300), False,
     "the distance matrix: the matrix is not symmetric: d[290, 3] is 0.5 but d[3, 290] is "),
    (symmetric(0, 1, -0.25), False,
     "the distance matrix at row 0, column 1: negative distance -0.25; distances are 0 or more "
     "(is this a table of raw values? pcoa.distances() turns one into distances)"),
    (matrix((2, 2, 0.1)), False,
     "the distance matrix at row 2, column 2: the diagonal holds 0.1; a distance matrix has 0 "
     "on its diagonal"),
    (symmetric(0, 3, 45.0, similarity=True), True,
     "the similarity matrix at row 0, column 3: similarity 45 is outside [0, 1]; in percent? "
     "divide by 100"),
    (symmetric(1, 2, 150.0, similarity=True), True,
     "the similarity matrix at row 1, column 2: similarity 150 is outside [0, 1]; "
     "similarities lie in [0, 1]"),
    (symmetric(1, 2, -0.5, similarity=True), True,
     "the similarity matrix at row 1, column 2: similarity -0.5 is outside [0, 1]; "
     "similarities lie in [0, 1]"),
    (matrix((3, 3, 0.875), similarity=True), True,
     "the similarity matrix at row 3, column 3: the diagonal holds 0.875 where a similarity "
     "matrix has 1; is it a distance matrix? drop similarity=True"),
    (matrix(), True,  # a distance matrix given as similarities: 0 on the diagonal
     "the similarity matrix at row 0, column 0: the diagonal holds 0 where "),
]


@pytest.mark.parametrize("d,similarity,message", MATRIX_CHECKS)
def test_matrix_checks(d, similarity, message):
    with pytest.raises(ValueError) as e:
        pcoa.pcoa(d, similarity=similarity)
    assert str(e.value).startswith(message)
    if not message.endswith(("is ", "where ")):
        assert str(e.value) == message


def test_messages_name_the_labels():
    d = pd.DataFrame(matrix((0, 2, 0.5), (2, 0, 0.7)), index=list("abcd"), columns=list("abcd"))
    with pytest.raises(ValueError, match=re.escape("matrix ('c', 'a'): the matrix is not symmetric: d[2, 0]")):
        pcoa.pcoa(d)
    d = pd.DataFrame(symmetric(1, 3, -1.0), index=list("abcd"), columns=list("abcd"))
    with pytest.raises(ValueError, match=re.escape("at row 1, column 3 ('b', 'd')")):
        pcoa.pcoa(d)


@pytest.mark.parametrize("d", [
    matrix((0, 2, matrix()[0, 2] * (1 + 1e-12))),  # a last-digits difference
    matrix((1, 1, 1e-12)),                          # a diagonal within rounding
])
def test_rounding_is_accepted(d):
    assert pcoa.pcoa(d).axes == 2


TABLE = np.array([[1.0, 0.0, 4.0], [2.0, 2.0, 0.0], [0.0, 5.0, 1.0]])


def table(i, j, v):
    x = TABLE.copy()
    x[i, j] = v
    return x


TABLE_CHECKS = [
    # (table, coefficient, transform, the message)
    (table(1, 2, np.nan), "euclidean", None,
     "the table holds a value that is not finite: nan at row 1, column 2"),
    (TABLE, "bray", "ln",
     "cannot log-transform zero or negative values: ln of 0.0 at row 0, column 1"),
    (table(0, 1, 3.0), "euclidean", "log10",
     "cannot log-transform zero or negative values: log10 of 0.0 at row 1, column 2"),
    (table(2, 0, -1.0), "euclidean", "ln1",
     "cannot log-transform zero or negative values: ln1 of -1.0 (1 + y = 0.0) "
     "at row 2, column 0"),
    (table(2, 0, -2.5), "euclidean", "log10-1",
     "cannot log-transform zero or negative values: log10-1 of -2.5 (1 + y = -1.5) "
     "at row 2, column 0"),
    (table(1, 0, -4.0), "euclidean", "sqrt",
     "cannot take the root of a negative value: sqrt of -4.0 at row 1, column 0"),
    (table(2, 2, -0.5), "euclidean", "root4",
     "cannot take the root of a negative value: root4 of -0.5 at row 2, column 2"),
    (table(1, 2, -1.0), "bray", None,
     "Bray-Curtis distances need values of at least 0 (counts or abundances), "
     "got -1.0 at row 1, column 2"),
    (table(0, 0, -1.0), "sqrt-bray", None,
     "square root of Bray-Curtis distances need values of at least 0 (counts or abundances), "
     "got -1.0 at row 0, column 0"),
    (table(0, 0, -1.0), "hellinger", None,
     "Hellinger distances need values of at least 0 (counts or abundances), "
     "got -1.0 at row 0, column 0"),
    # ln(0.501) < 0: the coefficient sees the transformed table.
    (table(0, 1, 0.5) + 1e-3 * (TABLE == 0), "chisq", "ln",
     "chi-square distances need values of at least 0 (counts or abundances), "
     "got -0.6911491778972723 after the ln transformation at row 0, column 1"),
    (np.array([[1.0, 2.0], [0.0, 0.0], [3.0, 1.0]]), "chisq", None,
     "cannot compute chi-square distances: the values of row 1 sum to zero "
     "(an object with nothing in it has no profile; remove it)"),
    (np.array([[1.0, 2.0], [3.0, 1.0], [0.0, 0.0]]), "hellinger", "sqrt",
     "cannot compute Hellinger distances: the values of row 2 sum to zero "
     "(an object with nothing in it has no profile; remove it)"),
    (np.array([[1e200, 0.0], [-1e200, 1.0]]), "euclidean", None,
     "Euclidean distances overflow: the table's values are too large; scale them down"),
]


@pytest.mark.parametrize("x,coefficient,transform,message", TABLE_CHECKS)
def test_table_checks(x, coefficient, transform, message):
    before = x.copy()
    with pytest.raises(ValueError) as e:
        pcoa.distances(x, coefficient, transform)
    assert str(e.value) == message
    np.testing.assert_array_equal(x, before)


def test_table_messages_name_the_object():
    x = pd.DataFrame(table(1, 2, -1.0), index=["north", "east", "south"])
    with pytest.raises(ValueError, match=re.escape("at row 1, column 2 (object 'east')")):
        pcoa.distances(x, "bray")


def test_negative_values_are_fine_for_euclidean():
    d = pcoa.distances(table(1, 2, -1.0), "euclidean")
    # (2, 2, -1) against (0, 5, 1)
    assert d[1, 2] == pytest.approx(np.sqrt(4 + 9 + 4), rel=1e-15)


def test_all_zero_objects_are_one_apart_under_bray_curtis():
    x = np.array([[0.0, 0.0], [0.0, 0.0], [1.0, 3.0]])
    np.testing.assert_array_equal(pcoa.distances(x, "bray"),
                                  [[0, 1, 1], [1, 0, 1], [1, 1, 0]])


def test_distances_whose_eigenvalues_overflow_are_refused():
    d = np.array([[0.0, 1e200], [1e200, 0.0]])
    with pytest.raises(ValueError, match=r"^Cannot analyse: the eigenvalues exceed the largest "
                       r"double; give the distances in larger units\.$"):
        pcoa.pcoa(d)
    # Their squares overflow, the eigenvalues do not.
    assert np.isfinite(pcoa.pcoa(d * 1e-47).eigenvalues).all()


def test_slow_convergence_on_tied_distances_still_ends():
    # Every distance 1 but one pair at 3: the Special matrix has eigenvalues
    # of high multiplicity, on which the general solver converges slowly.
    # The other n - 2 objects form a regular simplex, which gives c2 in
    # closed form: (3 - k) / (k - 1) with k^2 = 2 (n - 1) / (n - 2).
    n = 100
    d = np.ones((n, n))
    np.fill_diagonal(d, 0.0)
    d[0, 1] = d[1, 0] = 3.0
    k = np.sqrt(2.0 * (n - 1) / (n - 2))
    assert pcoa.pcoa(d, correction="cailliez").constant == pytest.approx((3 - k) / (k - 1),
                                                                         rel=1e-9)


@pytest.mark.parametrize("status,text", [
    ("symmetric_no_convergence", "Too many iterations in TQLI"),
    ("general_no_convergence", "Too many iterations in HQR"),
])
def test_a_stopped_analysis_raises_convergence_error(monkeypatch, status, text):
    # No finite matrix that passes the checks is known to exhaust the
    # solvers' budgets, so the core's report of a stop is stood in for.
    monkeypatch.setattr(pcoa._analysis._core, "analyse", lambda *args: {"status": status})
    with pytest.raises(pcoa.ConvergenceError) as e:
        pcoa.pcoa(np.array([[0.0, 1.0], [1.0, 0.0]]), correction="cailliez")
    assert str(e.value) == text and e.value.status == status
    assert isinstance(e.value, RuntimeError) and not isinstance(e.value, ValueError)


def centred(d):
    a = -0.5 * d * d
    return a - a.mean(0)[None] - a.mean(1)[:, None] + a.mean()


def test_a_thousand_objects_agree_with_numpy():
    d = pcoa.distances(random_counts(1000, 50, 17), "bray")
    r = pcoa.pcoa(d, correction="lingoes")
    first = np.linalg.eigvalsh(centred(d))[::-1]
    scale = np.abs(first).max()
    np.testing.assert_allclose(r.first_pass.eigenvalues, first, rtol=0, atol=1e-11 * scale)
    c1 = -first[-1]
    assert r.constant == pytest.approx(c1, rel=1e-10)
    corrected = np.sqrt(d * d + 2.0 * c1)
    np.fill_diagonal(corrected, 0.0)
    np.testing.assert_allclose(r.eigenvalues, np.linalg.eigvalsh(centred(corrected))[::-1],
                               rtol=0, atol=1e-11 * scale)
    # Coordinates reproduce the corrected matrix: X X' = centred matrix.
    x = r.coordinates
    np.testing.assert_allclose(x @ x.T, centred(corrected), rtol=0, atol=1e-6 * scale)
