"""The checks of what a user hands to pcoa() and distances(), and the
messages they raise.  Every message names the first offending place by row
and column, counted from 0 as numpy counts, and the object's label when the
data carry labels."""

import numbers

import numpy as np

from . import _core

# The names of the options and the words of the coefficients, as every
# front end spells them.
CORRECTIONS = _core.CORRECTIONS
TRANSFORMS = _core.TRANSFORMS
COEFFICIENTS = _core.COEFFICIENTS
COEFFICIENT_NAMES = dict(_core.COEFFICIENT_TITLES)
# Coefficients whose formula needs counts or abundances: no negative value.
NEEDS_COUNTS = {k: v for k, v in COEFFICIENT_NAMES.items() if k != "euclidean"}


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


# The most threads an analysis divides its work among, as pcoa-batch's
# --threads takes.
MAX_THREADS = 1024


def missing_label(label):
    """Whether a label is a missing value: NaN, None, pandas' NA or NaT."""
    if label is None:
        return True
    try:
        import pandas as pd
        return bool(np.ndim(label) == 0 and pd.isna(label))
    except (TypeError, ValueError, ImportError):
        return isinstance(label, float) and label != label


def _number(x):
    return repr(float(x))


def to_float_array(values, what):
    """values as a float64 numpy array of any shape, or TypeError for what
    cannot be read as real numbers without loss of meaning."""
    if isinstance(values, (str, bytes)) or values is None or isinstance(values, numbers.Number):
        raise TypeError(f"{what} must be a 2-D array of numbers, got {type(values).__name__}")
    if isinstance(values, np.ma.MaskedArray):
        # A masked value is one the analysis does not have: the hidden value
        # under it is never taken in its place.
        masked = np.ma.getmaskarray(values)
        if masked.any():
            index = tuple(int(k) for k in np.argwhere(masked)[0])
            count = int(masked.sum())
            raise ValueError(f"{what} is a masked array with {count} masked "
                             f"value{'' if count == 1 else 's'}, the first at {index}: the "
                             "analysis needs every value; fill them in (values.filled(...)) "
                             "or leave their objects out")
        values = np.ma.getdata(values)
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
    if n < _core.MIN_OBJECTS:
        raise ValueError(f"{what} has {n} object{'' if n == 1 else 's'}: "
                         f"at least {_core.MIN_OBJECTS} objects are needed")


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
    """The check every front end makes of a square distance or similarity
    matrix (shape, finite values, range, diagonal, symmetry within 1e-8 of
    the largest magnitude), its words behind the place it found."""
    what = "the similarity matrix" if similarity else "the distance matrix"
    require_2d(d, what)
    found = _core.check_matrix(np.ascontiguousarray(d), similarity)
    if found is None:
        return d.shape[0]
    i, j, named, words = found
    place = ""
    if i >= 0:
        place = "" if named else f" at row {i}, column {j}"
        if ids is not None:
            place += f" ({ids[i]!r}, {ids[j]!r})"
    raise ValueError(f"{what}{place}: {words}")


def check_table(x, ids, columns=None):
    """The check every front end makes of a raw table: its shape, finite
    values and no totals line (a row or a column that is the sum of the
    others); columns are the variables' names, if any."""
    what = "the table"
    require_2d(x, what)
    require_objects(x.shape[0], what)
    if x.shape[1] < 1:
        raise ValueError(f"{what} has no variables (columns): at least 1 is needed")
    require_finite(x, what, ids, False)
    found = _core.find_totals(np.ascontiguousarray(x))
    if found is not None:
        line, k, words = found
        names = ids if line == "row" else columns
        label = f" ({names[k]!r})" if names is not None else ""
        raise ValueError(f"{what}'s {line} {k}{label} {words}")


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
