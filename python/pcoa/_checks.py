"""The checks of what a user hands to pcoa() and distances(), and the
messages they raise.  Every message names the first offending place by row
and column, counted from 0 as numpy counts, and the object's label when the
data carry labels."""

import numbers

import numpy as np

# Two values of a distance matrix that should be equal (d[i, j] and d[j, i],
# or a diagonal value and zero) may differ by this share of the largest
# value in the matrix: the rounding of values computed in different orders
# or written with about ten significant digits.
SYMMETRY_TOLERANCE = 1e-8
_BAND = 256  # rows of the matrix compared with their mirror at a time

CORRECTIONS = ("none", "lingoes", "cailliez")
TRANSFORMS = ("sqrt", "root4", "ln", "ln1", "log10", "log10-1")
COEFFICIENTS = ("bray", "sqrt-bray", "chisq", "hellinger", "euclidean")
# Coefficients whose formula needs counts or abundances: no negative value.
NEEDS_COUNTS = {"bray": "Bray-Curtis", "sqrt-bray": "square root of Bray-Curtis",
                "chisq": "chi-square", "hellinger": "Hellinger"}
COEFFICIENT_NAMES = dict(NEEDS_COUNTS, euclidean="Euclidean")


def choice(value, allowed, what):
    """The option value if it is one of the allowed names."""
    if not isinstance(value, str):
        raise TypeError(f"{what} must be a string, one of {', '.join(allowed)}; "
                        f"got {type(value).__name__}")
    if value not in allowed:
        raise ValueError(f"unknown {what} {value!r}: use one of {', '.join(allowed)}")
    return value


def flag(value, what):
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{what} must be True or False, got {type(value).__name__}")
    return bool(value)


def _number(x):
    return repr(float(x))


def to_float_array(values, what):
    """values as a float64 numpy array of any shape, or TypeError for what
    cannot be read as real numbers without loss of meaning."""
    if isinstance(values, (str, bytes)) or values is None or isinstance(values, numbers.Number):
        raise TypeError(f"{what} must be a 2-D array of numbers, got {type(values).__name__}")
    try:
        a = np.asarray(values)
    except Exception as e:  # ragged nested lists and the like
        raise TypeError(f"{what} must be a 2-D array of numbers: {e}") from None
    kind = a.dtype.kind
    if kind == "b":
        raise TypeError(f"{what} is boolean: convert it to numbers first, e.g. x.astype(float)")
    if kind == "c":
        raise TypeError(f"{what} holds complex numbers: distances are real")
    if kind not in "iuf":
        raise TypeError(f"{what} must hold real numbers, not {a.dtype} values")
    with np.errstate(over="ignore"):
        b = np.array(a, dtype=np.float64, copy=True)
    if a.dtype.itemsize > 8 and kind == "f":
        # Wider floating values beyond double precision's range.
        lost = np.isfinite(a) & ~np.isfinite(b)
        if lost.any():
            index = tuple(int(k) for k in np.argwhere(lost)[0])
            raise ValueError(f"{what} holds {a[index]} at {index}: beyond the range of "
                             "double precision")
    return b


def require_2d(a, what):
    if a.ndim != 2:
        raise ValueError(f"{what} must be 2-D, got {a.ndim}-D with shape {a.shape}")


def require_objects(n, what):
    if n < 2:
        raise ValueError(f"{what} has {n} object{'' if n == 1 else 's'}: "
                         "at least 2 objects are needed")


def require_finite(a, what, ids, square):
    bad = ~np.isfinite(a)
    if bad.any():
        i, j = np.argwhere(bad)[0]
        raise ValueError(f"{what} holds a value that is not finite: {a[i, j]} at "
                         f"{_where(i, j, ids, square)}")


def _where(i, j, ids, square):
    text = f"row {i}, column {j}"
    if ids is not None:
        text += f" ({ids[i]!r}, {ids[j]!r})" if square else f" (object {ids[i]!r})"
    return text


def check_matrix(d, ids, similarity):
    """Every check of a square distance or similarity matrix, in the order a
    user should fix them."""
    what = "the similarity matrix" if similarity else "the distance matrix"
    require_2d(d, what)
    rows, cols = d.shape
    if rows != cols:
        raise ValueError(f"{what} must be square, got {rows} rows and {cols} columns "
                         "(a raw table of objects by variables? pcoa.distances() turns it "
                         "into distances)")
    require_objects(rows, what)
    require_finite(d, what, ids, True)
    n = rows
    scale = float(np.abs(d).max())
    tol = SYMMETRY_TOLERANCE * scale
    # The first pair, row by row over the upper triangle: a band of rows at a
    # time beside the same columns, which are read down a short stretch of
    # each row instead of across the whole matrix.
    for top in range(0, n, _BAND):
        band = d[top:top + _BAND, top:]
        upper = np.triu(np.abs(band - d[top:, top:top + _BAND].T) > tol, 1)
        if not upper.any():
            continue
        i, j = np.argwhere(upper)[0] + top
        raise ValueError(f"{what} is not symmetric: d[{i}, {j}] = {_number(d[i, j])} but "
                         f"d[{j}, {i}] = {_number(d[j, i])}"
                         + (f" ({ids[i]!r}, {ids[j]!r})" if ids is not None else ""))
    diagonal = np.diagonal(d)
    if similarity:
        off = np.abs(diagonal - 1.0) > SYMMETRY_TOLERANCE * max(scale, 1.0)
        outside = (d < 0.0) | (d > 1.0)
        if outside.any():
            i, j = np.argwhere(outside)[0]
            hint = " (in percent? divide by 100)" if 1.0 < d[i, j] <= 100.0 else ""
            raise ValueError(f"{what} holds {_number(d[i, j])} at {_where(i, j, ids, True)}: "
                             f"similarities lie in [0, 1]{hint}")
        if off.any():
            k = int(np.argmax(off))
            raise ValueError(f"{what} has {_number(diagonal[k])} on its diagonal at "
                             f"{_where(k, k, ids, True)}: an object's similarity to itself is 1")
    else:
        negative = d < 0.0
        if negative.any():
            i, j = np.argwhere(negative)[0]
            raise ValueError(f"{what} holds a negative distance {_number(d[i, j])} at "
                             f"{_where(i, j, ids, True)}")
        off = np.abs(diagonal) > tol
        if off.any():
            k = int(np.argmax(off))
            raise ValueError(f"{what} has {_number(diagonal[k])} on its diagonal at "
                             f"{_where(k, k, ids, True)}: an object's distance to itself is 0")
    return n


def check_table(x, ids):
    what = "the table"
    require_2d(x, what)
    require_objects(x.shape[0], what)
    if x.shape[1] < 1:
        raise ValueError(f"{what} has no variables (columns): at least 1 is needed")
    require_finite(x, what, ids, False)


def transform_error(error, x, i, j, transform, ids):
    """The message of the core's report of a value outside a transformation's
    domain; i and j count from 0."""
    v = x[i, j]
    where = _where(i, j, ids, False)
    if error == "log_of_nonpositive":
        shifted = f" (1 + y = {_number(1.0 + v)})" if transform in ("ln1", "log10-1") else ""
        return (f"cannot log-transform zero or negative values: {transform} of "
                f"{_number(v)}{shifted} at {where}")
    return f"cannot take the root of a negative value: {transform} of {_number(v)} at {where}"


def check_counts(y, coefficient, transform, ids):
    """Coefficients made for counts and abundances refuse negative values of
    the table they see (after the transformation, if any)."""
    if coefficient not in NEEDS_COUNTS:
        return
    negative = y < 0.0
    if negative.any():
        i, j = np.argwhere(negative)[0]
        after = f" after the {transform} transformation" if transform is not None else ""
        raise ValueError(f"{NEEDS_COUNTS[coefficient]} distances need values of at least 0 "
                         f"(counts or abundances), got {_number(y[i, j])}{after} at "
                         f"{_where(i, j, ids, False)}")


def zero_sum_error(i, coefficient, ids):
    name = COEFFICIENT_NAMES[coefficient]
    label = f" ({ids[i]!r})" if ids is not None else ""
    return (f"cannot compute {name} distances: the values of row {i}{label} sum to zero "
            f"(an object with nothing in it has no profile; remove it)")


def root_error(i, j, coefficient, ids):
    name = COEFFICIENT_NAMES[coefficient]
    return (f"cannot compute {name} distances: a root of a negative value for the pair of "
            f"rows {i} and {j}" + (f" ({ids[i]!r}, {ids[j]!r})" if ids is not None else ""))
