"""pcoa() and distances(): what a user calls, the results they get back."""

import os
import textwrap
import warnings

import numpy as np

from . import _checks as checks
from . import _core


class ConvergenceError(RuntimeError):
    """The analysis stopped: an eigen-solver ran out of iterations.

    str(error) is the stop's text ("Too many iterations in TQLI" for the
    symmetric solver, "Too many iterations in HQR" for the Cailliez
    constant's general solver); error.status names the stop.
    """

    def __init__(self, text, status):
        super().__init__(text)
        self.text = text
        self.status = status


STOP_TEXTS = {k: _core.STOP_TEXTS[k]
              for k in ("symmetric_no_convergence", "general_no_convergence")}


class Pass:
    """One pass of the analysis.

    Fields: eigenvalues (numpy array of all n, largest first), trace (of the
    Gower-centred matrix), eigenvalue_sum, negative_count (eigenvalues below
    minus 2^-26 of the largest eigenvalue's magnitude).  On the iterative
    road, which does not find every eigenvalue, the first pass' eigenvalues,
    both sums and the count are None.
    """

    def __init__(self, eigenvalues, summary):
        self.eigenvalues = eigenvalues
        self.trace = summary["trace"]
        self.eigenvalue_sum = summary["sum"]
        self.negative_count = summary["negative"]

    def __repr__(self):
        return (f"Pass(trace={self.trace!r}, eigenvalue_sum={self.eigenvalue_sum!r}, "
                f"negative_count={self.negative_count})")


_FIELDS = """\
  eigenvalues           all n eigenvalues of the last pass, largest first
                        (negative ones included: without a correction they
                        are what the data give); on the iterative road the
                        K leading ones
  coordinates           n x axes: numpy array, or a DataFrame indexed by the
                        labels with columns PC1 ... PCk
  axes                  the number of axes with coordinates: the kept axes
                        (without a correction the positive eigenvalues,
                        with one the non-zero ones), at most the axes asked
                        for
  proportion_explained  each positive eigenvalue over the sum of the
                        positive ones, 0 for the others (as scikit-bio's
                        pcoa); on the iterative road over the trace (see
                        proportions_over)
  cumulative_proportion the positive eigenvalues' running sum over that sum:
                        it reaches exactly 1, never more
  broken_stick          the broken-stick expectation of each positive axis
                        over broken_stick_axes axes, 0 for the others
  proportions_over      "positive": the shares are over the sum of the
                        positive eigenvalues; "trace" (the iterative road):
                        over the trace, the sum of every eigenvalue, which
                        is that sum after a correction
  broken_stick_axes     the axes the stick is broken over: the positive
                        ones, or on the iterative road the n - 2 there can
                        be after a correction, n - 1 without
  tolerance             2^-26 times the largest eigenvalue's magnitude: an
                        eigenvalue within it of 0 counts as zero
  positive_count        the eigenvalues above the tolerance (None on the
                        iterative road)
  negative_count        the eigenvalues below minus the tolerance (None on
                        the iterative road)
  zero_count            the others (None on the iterative road)
  smallest_before_correction the smallest eigenvalue of the first pass
  negative_before_correction True when the first pass has an eigenvalue
                        below minus the tolerance
  solver                the road that ran: "dense" or "iterative"
  fallback              why the iterative road gave way to the dense one
                        (the warning's text), else None
  products              the iterative road's matrix-vector products, or
                        those of the Arnoldi iteration for the dense road's
                        Cailliez constant, else None
  constant_by           how c2 was found: "arnoldi" (the rightmost
                        eigenvalue of the Special matrix by products, never
                        forming it) or "special matrix" (all its
                        eigenvalues); None without a Cailliez constant
  correction            "none", "lingoes" or "cailliez" as asked
  corrected             True when a second pass ran on corrected distances
  constant              c1 (Lingoes) or c2 (Cailliez) of that pass, else 0
  complex_warning       True when the largest eigenvalue of the Cailliez
                        Special matrix was complex
  imaginary             the imaginary part of that eigenvalue (0 when real)
  first_pass            a Pass (eigenvalues, trace, eigenvalue_sum,
                        negative_count) of the uncorrected analysis when a
                        correction ran, else None
  trace                 the trace of the last pass' Gower-centred matrix
  eigenvalue_sum        the sum of the last pass' eigenvalues (None on the
                        iterative road)
  ids                   the labels of the objects, or None
"""


class Result(Pass):
    """The result of pcoa().

    Fields:
{fields}
    Methods: to_skbio() gives a skbio.OrdinationResults; plot() draws the
    picture with matplotlib; project(table) places descriptors on the axes
    and fit(metadata) fits environmental variables to them, as pcoa-batch's
    variables.tsv and fit.tsv.
    """

    __doc__ = __doc__.replace("{fields}", textwrap.indent(_FIELDS, "    ").rstrip("\n"))

    def __init__(self, out, correction, ids, wanted=None, fallback=None):
        super().__init__(out["eigenvalues"], out["pass"][-1])
        iterative = "stick_axes" in out
        self.solver = "iterative" if iterative else "dense"
        self.fallback = fallback
        self.products = out["products"] if iterative else (out.get("constant_products") or None)
        self.ids = ids
        self.correction = correction
        self.corrected = out["passes"] == 2
        self.constant = 0.0
        self.constant_by = None
        if self.corrected:
            self.constant = -out["lambda"] if correction == "lingoes" else out["c2"]
            if correction == "cailliez":
                self.constant_by = ("arnoldi" if iterative or out.get("constant_products")
                                    else "special matrix")
        self.complex_warning = bool(out["complex"])
        self.imaginary = out["imaginary"]
        kept = out["axes"]
        self.axes = kept if wanted is None else min(wanted, kept)
        self.first_pass = (Pass(out.get("first_eigenvalues"), out["pass"][0])
                           if self.corrected else None)
        # The figures every front end derives, in one definition.
        self.tolerance = out["tolerance"]
        self.proportion_explained = out["proportion_explained"]
        self.cumulative_proportion = out["cumulative_proportion"]
        self.broken_stick = out["broken_stick"]
        if iterative:
            self.positive_count = self.negative_count = self.zero_count = None
            self.proportions_over = "trace"
            self.broken_stick_axes = out["stick_axes"]
            self.smallest_before_correction = out["smallest"]
            self.negative_before_correction = bool(out["negative_first"])
        else:
            self.positive_count = out["positive"]
            self.negative_count = out["negative"]
            self.zero_count = out["zero"]
            self.proportions_over = "positive"
            self.broken_stick_axes = out["positive"]
            first = out["first_eigenvalues"] if self.corrected else out["eigenvalues"]
            self.smallest_before_correction = float(first[-1])
            self.negative_before_correction = out["pass"][0]["negative"] > 0
        coords = out["coordinates"][:, : self.axes]
        if ids is not None:
            import pandas as pd
            coords = pd.DataFrame(coords, index=pd.Index(ids), columns=_axis_names(self.axes))
        self.coordinates = coords

    def to_skbio(self):
        """The result as a skbio.OrdinationResults (needs scikit-bio).

        Its eigvals, proportion_explained and samples cover the kept axes
        PC1 ... PCk; the samples are indexed by the labels, or "0" ... "n-1"
        when the data had none.

        >>> from skbio import DistanceMatrix
        >>> dm = DistanceMatrix([[0, 1, 4], [1, 0, 1], [4, 1, 0]], ids=["a", "b", "c"])
        >>> res = pcoa.pcoa(dm, correction="cailliez").to_skbio()
        >>> res.samples.round(6)
           PC1
        a  3.0
        b  0.0
        c -3.0
        """
        import pandas as pd
        from skbio import OrdinationResults

        names = _axis_names(self.axes)
        ids = self.ids if self.ids is not None else [str(i) for i in range(len(self.eigenvalues))]
        coords = np.asarray(self.coordinates)
        method = {"none": "PCoA", "lingoes": "PCoA (Lingoes)", "cailliez": "PCoA (Cailliez)"}
        return OrdinationResults(
            short_method_name="PCoA",
            long_method_name="Principal Coordinate Analysis, " + method[self.correction],
            eigvals=pd.Series(self.eigenvalues[: self.axes], index=names),
            samples=pd.DataFrame(coords, index=pd.Index(ids), columns=names),
            proportion_explained=pd.Series(self.proportion_explained[: self.axes], index=names),
        )

    def project(self, table):
        """The descriptors of the objects (a raw table: species, measurements)
        placed on the kept axes, by the two usual definitions, as pcoa-batch
        writes them in variables.tsv.

        "weighted_average": the coordinates averaged with the descriptor's
        values as weights (vegan's wascores(expand = FALSE)); NaN for a
        descriptor with a negative value or a sum of zero.  "biplot": the
        covariance of the descriptor with each standardised axis, times
        sqrt(n - 1) / sqrt(eigenvalue) (scikit-bio's pcoa_biplot).

        Parameters:
          table  n x p values: a DataFrame whose index holds the ids of the
                 result (in any order; its rows are matched by id), or an
                 array in the order of the objects.

        Returns a DataFrame indexed by (id, score), first every descriptor's
        weighted averages, then its projection, with columns PC1 ... PCk.

        >>> d = np.array([[0, 1, 3], [1, 0, 2], [3, 2, 0]], dtype=float)
        >>> r = pcoa.pcoa(d)
        >>> v = r.project(np.array([[3.0], [2.0], [1.0]]))
        >>> v.abs().round(6)
                             PC1
        id score
        V1 weighted_average  0.5
           biplot            0.642857
        """
        import pandas as pd

        y, names = self._descriptors(table)
        names = list(names) if names is not None else [f"V{j}" for j in range(1, y.shape[1] + 1)]
        wa, bp = _core.project(np.ascontiguousarray(self.coordinates, dtype=np.float64),
                               np.asarray(self.eigenvalues[: self.axes], dtype=np.float64), y)
        index = pd.MultiIndex.from_arrays(
            [names + names, ["weighted_average"] * len(names) + ["biplot"] * len(names)],
            names=["id", "score"])
        return pd.DataFrame(np.vstack([wa, bp]), index=index, columns=_axis_names(self.axes))

    def fit(self, metadata, axes=2, permutations=999, seed=1):
        """The environmental variables fitted to the first axes, with
        permutation tests, as pcoa-batch --fit writes them in fit.tsv (and as
        vegan's envfit computes them).

        Numeric columns are fitted as vectors: the direction cosines of the
        regression of the variable on the axes and its r^2.  The others
        (words, categories, booleans) are factors: each level's centroid and
        the r^2 of the levels.  p is (m + 1) / (permutations + 1), m the
        permutations that reach the r^2; the same seed gives the same
        p-values.

        Parameters:
          metadata      a DataFrame indexed by the ids of the result, one
                        column per variable; no missing values, no column of
                        one value.
          axes          the first axes fitted to (at most the kept ones).
          permutations  0 for no test.
          seed          of the permutations.

        Returns a DataFrame with columns variable, kind ("vector" or
        "factor"), level ("" for vectors; levels in the order of their
        names), PC1 ... PCk, r2, p.

        >>> import pandas as pd
        >>> ids = ["a", "b", "c", "d"]
        >>> d = pd.DataFrame([[0, 3, 4, 5], [3, 0, 5, 4], [4, 5, 0, 3], [5, 4, 3, 0]],
        ...                  index=ids, columns=ids, dtype=float)
        >>> env = pd.DataFrame({"habitat": ["dry", "dry", "wet", "wet"]}, index=ids)
        >>> f = pcoa.pcoa(d).fit(env, permutations=0)
        >>> list(f["level"]), round(float(f["r2"][0]), 6)
        (['dry', 'wet'], 0.75)
        """
        import pandas as pd

        axes = _whole(axes, "axes", 1)
        permutations = _whole(permutations, "permutations", 0)
        if not isinstance(seed, (int, np.integer)) or isinstance(seed, bool) or not (
                0 <= seed < 2**64):
            raise ValueError(f"seed is a whole number from 0 to 2^64 - 1, not {seed!r}")
        if axes > self.axes:
            raise ValueError(f"axes={axes} asks for more axes than the {self.axes} the "
                             f"ordination kept; give {self.axes} or fewer")
        if not _is_frame(metadata):
            raise TypeError("metadata is a pandas DataFrame indexed by the ids")
        if self.ids is None:
            raise ValueError("the result has no ids to match the metadata's rows by; analyse "
                             "a labelled matrix")
        rows = _rows_for(metadata.index, self.ids, "the metadata")
        frame = metadata.iloc[rows]
        vectors, factors, levels, codes, values = [], [], [], [], []
        for name in frame.columns:
            column = frame[name]
            missing = column.isna().to_numpy()
            if missing.any():
                at = self.ids[int(np.flatnonzero(missing)[0])]
                raise ValueError(f"column {name!r} has no value for the object {at!r}; fill "
                                 "it in, or leave the column out")
            numeric = (pd.api.types.is_numeric_dtype(column)
                       and not pd.api.types.is_bool_dtype(column))
            text = column.map(str) if not numeric else None
            if (column.nunique() if numeric else text.nunique()) < 2:
                raise ValueError(f"column {name!r} has one value for every object, so nothing "
                                 "to fit; leave it out")
            if numeric:
                vectors.append(str(name))
                values.append(column.to_numpy(dtype=np.float64))
            else:
                names = sorted(set(text), key=lambda s: s.encode("utf-8"))
                code = {s: i for i, s in enumerate(names)}
                factors.append(str(name))
                levels.append(names)
                codes.append(text.map(code).to_numpy(dtype=np.int32))
        n = len(self.ids)
        x = np.ascontiguousarray(np.asarray(self.coordinates)[:, :axes], dtype=np.float64)
        out = _core.fit(x, np.column_stack(values) if values else np.zeros((n, 0)),
                        np.column_stack(codes) if codes else np.zeros((n, 0), dtype=np.int32),
                        [len(l) for l in levels], permutations, int(seed))
        if "failure" in out:
            if out["failure"] == "interrupted":
                raise KeyboardInterrupt
            if out["failure"] == "constant_vector":
                raise ValueError(f"column {vectors[out['index']]!r} has one value for every "
                                 "object; leave it out")
            raise ValueError(f"axis PC{out['index'] + 1} is constant or a combination of the "
                             "axes before it; give a smaller axes")
        records = []
        for v, name in enumerate(vectors):
            records.append([name, "vector", "", *out["direction"][v], out["vector_r2"][v],
                            out["vector_p"][v]])
        row = 0
        for f, name in enumerate(factors):
            for level in levels[f]:
                records.append([name, "factor", level, *out["centroid"][row],
                                out["factor_r2"][f], out["factor_p"][f]])
                row += 1
        return pd.DataFrame(records,
                            columns=["variable", "kind", "level", *_axis_names(axes), "r2", "p"])

    def _descriptors(self, table):
        # The table's values in the order of the objects, and its column names.
        what = "the table"
        n = len(self.eigenvalues)
        if _is_frame(table):
            frame = table
            if self.ids is not None:
                frame = table.iloc[_rows_for(table.index, self.ids, what)]
            elif len(table) != n:
                raise ValueError(f"{what} has {len(table)} rows for {n} objects")
            y = checks.to_float_array(_frame_values(frame, what), what)
            names = [str(c) for c in table.columns]
        else:
            y = checks.to_float_array(np.asarray(table), what)
            names = None
        if y.ndim != 2 or y.shape[0] != n or y.shape[1] < 1:
            raise ValueError(f"{what} has one row for each of the {n} objects and one column "
                             "or more")
        if not np.isfinite(y).all():
            i, j = np.argwhere(~np.isfinite(y))[0]
            raise ValueError(f"{what} holds {y[i, j]!r} at row {i}, column {j}; every value "
                             "must be a finite number")
        return np.ascontiguousarray(y), names

    def plot(self, axes=(1, 2), **options):
        """The picture pcoa-plot draws, as a matplotlib Figure: the objects on
        two axes at equal scale, and the scree plot of the first 20 axes and
        one bar for the rest.

        Options, by pcoa-plot's names: metadata (a DataFrame indexed by the
        ids), colour_by and shape_by (its columns: groups in a palette safe
        for colour-blind readers, or a numeric column on a continuous
        scale), ellipses (each group's 95 % dispersion ellipse) and hulls,
        labels ("auto": where they overlap nothing; "all", "none", or a list),
        title, width and height (pixels).

        >>> import pandas as pd
        >>> ids = ["a", "b", "c", "d"]
        >>> d = pd.DataFrame([[0, 3, 4, 5], [3, 0, 5, 4], [4, 5, 0, 3], [5, 4, 3, 0]],
        ...                  index=ids, columns=ids, dtype=float)
        >>> site = pd.DataFrame({"habitat": ["dry", "dry", "wet", "wet"]}, index=ids)
        >>> fig = pcoa.pcoa(d).plot(metadata=site, colour_by="habitat", ellipses=True)
        >>> fig.pcoa_labels_left_out, [p.get_gid() for p in fig.axes[0].patches]
        (0, ['ellipse dry', 'ellipse wet'])
        """
        from ._plot import plot

        return plot(self, axes, **options)

    def _repr_svg_(self):
        # The picture of the result in a notebook.
        from ._plot import svg

        return svg(self)

    def __repr__(self):
        return (f"Result(correction={self.correction!r}, objects={len(self.eigenvalues)}, "
                f"axes={self.axes}, constant={self.constant!r}, "
                f"complex_warning={self.complex_warning})")


def _axis_names(k):
    return [f"PC{j}" for j in range(1, k + 1)]


def _rows_for(index, ids, what):
    # The position in index of each id, or a ValueError naming the missing.
    where = {str(k): i for i, k in enumerate(index)}
    absent = [i for i in ids if str(i) not in where]
    if absent:
        shown = ", ".join(repr(a) for a in absent[:10])
        more = f" and {len(absent) - 10} more" if len(absent) > 10 else ""
        raise ValueError(f"{what} has no row for {len(absent)} "
                         f"object{'s' if len(absent) > 1 else ''}: {shown}{more}")
    return [where[str(i)] for i in ids]


def _whole(value, what, least):
    # A whole number of at least least, or a ValueError.
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)) or value < least:
        raise ValueError(f"{what} is a whole number of at least {least}, not {value!r}")
    return int(value)


def _is_dissimilarity_matrix(x):
    return (type(x).__name__ in ("DistanceMatrix", "DissimilarityMatrix")
            and hasattr(x, "ids") and hasattr(x, "data"))


def _frame_values(df, what):
    """The values of a DataFrame whose columns are all real numbers."""
    import pandas as pd
    from pandas.api import types

    wrong = [c for c, t in df.dtypes.items()
             if not types.is_numeric_dtype(t) or types.is_bool_dtype(t)
             or types.is_complex_dtype(t)]
    if wrong:
        shown = ", ".join(repr(c) for c in wrong[:5]) + (" ..." if len(wrong) > 5 else "")
        raise TypeError(f"{what} has columns that are not real numbers: {shown}")
    if isinstance(df.columns, pd.MultiIndex) or isinstance(df.index, pd.MultiIndex):
        raise TypeError(f"{what} must have a single level of labels")
    return df.to_numpy(dtype=np.float64, na_value=np.nan)


def _ids_of(index, what):
    ids = list(index)
    seen = set()
    # Missing labels (NaN, None, pd.NA, NaT) are each unequal to the others,
    # but name no object apart from them: they count as one label.
    missing = object()
    for label in ids:
        key = missing if checks.missing_label(label) else label
        try:
            if key in seen:
                raise ValueError(f"{what} has the label {label!r} twice: labels must be unique"
                                 + (" (missing labels are all the same)" if key is missing
                                    else ""))
            seen.add(key)
        except TypeError:
            raise TypeError(f"{what} has a label that cannot be used: {label!r}") from None
    return ids


def _shown(labels):
    """The first labels of a list, for a message."""
    return "[" + ", ".join(repr(x) for x in labels[:4]) + (", ...]" if len(labels) > 4 else "]")


def _is_frame(x):
    return type(x).__module__.startswith("pandas") and hasattr(x, "dtypes") and \
        hasattr(x, "index") and getattr(x, "ndim", 0) == 2


def _matrix_input(d, what):
    if _is_dissimilarity_matrix(d):
        return checks.to_float_array(d.data, what), list(d.ids)
    if _is_frame(d):
        import pandas as pd
        rows, columns = d.shape
        if rows != columns:
            raise ValueError(
                f"{what}: the DataFrame is not square: {rows} rows of {columns} columns; is "
                "this a raw table of objects by variables? pcoa.distances(table) turns it into "
                "the distances that pcoa.pcoa() takes")
        values = checks.to_float_array(_frame_values(d, what), what)
        ids = _ids_of(d.index, what)
        # Columns without labels of their own, or the rows' labels (as text
        # too: a file read back gives numbers to the rows, text to the
        # header).
        default = isinstance(d.columns, pd.RangeIndex) and list(d.columns) == list(range(len(ids)))
        if not default and [str(c) for c in d.columns] != [str(i) for i in ids]:
            raise ValueError(
                f"{what}: the DataFrame's index and columns differ (index {_shown(ids)}, "
                f"columns {_shown(list(d.columns))}); a distance matrix carries the same labels "
                "on its rows and columns, in one order.  For a raw table of objects by "
                "variables, call pcoa.distances(table) first; for a matrix whose columns are "
                "in another order, d.loc[:, d.index]")
        return values, ids
    return checks.to_float_array(d, what), None


def _threads(threads):
    """The number of threads asked for: None for one per core."""
    if threads is None:
        return max(1, os.cpu_count() or 1)
    if isinstance(threads, bool) or not isinstance(threads, (int, np.integer)):
        raise TypeError(f"threads must be a whole number, got {threads!r}")
    if threads < 1:
        raise ValueError(f"threads must be at least 1, got {threads}")
    if threads > checks.MAX_THREADS:
        raise ValueError(f"threads must be at most {checks.MAX_THREADS}, got {threads}")
    return int(threads)


def pcoa(d, correction="none", *, similarity=False, threads=None, axes=None, solver="auto"):
    """Principal coordinate analysis of a square distance matrix.

    Parameters:
      d           n x n distances (n >= 2): a numpy array or array-like, a
                  pandas DataFrame (its index gives the labels) or a
                  scikit-bio DistanceMatrix (its ids give the labels).
                  Symmetric within 1e-8 of its largest value, finite, not
                  negative, zero on the diagonal.  A numpy masked array
                  with a masked value is refused (no hidden value is taken
                  for it); its labels, if any, unique.
      correction  for negative eigenvalues: "none" (or None) keeps the
                  axes of the positive eigenvalues; "lingoes" analyses
                  d' = sqrt(d^2 + 2 c1) again, "cailliez" d' = d + c2.
      similarity  True when d holds similarities in [0, 1] (1 on the
                  diagonal); they become the distances 1 - s.
      threads     how many threads the analysis divides its work among,
                  1 to 1024 (default: one per core); the results are the
                  same bits for every number.
      axes        K: the coordinates of the first K axes (default: every
                  kept axis).
      solver      "dense" finds every eigenvalue (about 48 n^2 bytes);
                  "iterative" only the K leading ones, by matrix-vector
                  products (8 n^2 bytes, 16 n^2 for "cailliez", whose
                  constant it certifies), and needs axes, but for
                  "cailliez", where without axes the dense road finds
                  every eigenvalue after a constant by those products;
                  "auto" (the default) takes the iterative road from
                  {auto} objects when axes is given ({cailliez} for
                  "cailliez"), and the constant by products from
                  {arnoldi} objects.  Where the iterative road cannot
                  serve (too few objects, a constant that fails its
                  certificate, an iteration that does not converge) the
                  dense road runs instead, with a warning that says why.

    Returns a Result, with the fields
{fields}

    Raises ValueError or TypeError for data it cannot analyse (the message
    names the first offending value), ConvergenceError when an eigen-solver
    runs out of iterations, KeyboardInterrupt on Ctrl-C and MemoryError when
    the n x n work arrays (about 48 n^2 bytes) cannot be made.

    >>> d = np.array([[0, 1, 4], [1, 0, 1], [4, 1, 0]], dtype=float)
    >>> r = pcoa.pcoa(d, correction="lingoes")
    >>> r.first_pass.negative_count, round(r.constant, 6), r.axes
    (1, 2.0, 1)
    >>> r.eigenvalues.round(6), r.proportion_explained
    (array([10.,  0., -0.]), array([1., 0., 0.]))
    """
    correction = checks.choice("none" if correction is None else correction,
                               checks.CORRECTIONS, "correction")
    similarity = checks.flag(similarity, "similarity")
    wanted = None if axes is None else _whole(axes, "axes", 1)
    solver = checks.choice(solver, _core.SOLVERS, "solver")
    if solver == "iterative" and wanted is None and correction != "cailliez":
        raise ValueError(f"{_core.LEADING_AXES_ONLY}; give axes=K")
    threads = _threads(threads)
    a, ids = _matrix_input(d, "the similarity matrix" if similarity else "the distance matrix")
    checks.check_matrix(a, ids, similarity)
    fallback = None
    out = None
    if _core.takes_iterative_road(solver, correction, a.shape[0], wanted or 0):
        out = _core.analyse_leading(a, correction, similarity, threads, wanted)
        if "fallback" in out:
            fallback = out["fallback"]
            warnings.warn(fallback, UserWarning, stacklevel=2)
            out = None
    if out is None:
        arnoldi = _core.takes_arnoldi_constant(solver, correction, a.shape[0], wanted or 0)
        out = _core.analyse(a, correction, similarity, threads, arnoldi)
    status = out["status"]
    if status == "overflow":
        # Distances from about 1e154 on: the eigenvalues are not finite.
        raise ValueError(_core.EIGENVALUES_OVERFLOW)
    if status in STOP_TEXTS:
        raise ConvergenceError(STOP_TEXTS[status], status)
    if status == "order_too_large":
        raise MemoryError("the iterative solvers' vectors could not be made")
    if status != "done":
        raise RuntimeError(f"the analysis ended early ({status})")
    return Result(out, correction, ids, wanted, fallback)


pcoa.__doc__ = (pcoa.__doc__.replace("{fields}", textwrap.indent(_FIELDS, "    ").rstrip("\n"))
                .replace("{auto}", f"{_core.AUTO_ITERATIVE_OBJECTS:,}")
                .replace("{arnoldi}", f"{_core.AUTO_ARNOLDI_OBJECTS:,}")
                .replace("{cailliez}", f"{_core.AUTO_ITERATIVE_CAILLIEZ_OBJECTS:,}"))


def _looks_like_distances(x, table):
    """Whether a raw table is square, symmetric and zero on its diagonal
    (and, for a DataFrame, labelled alike on both sides)."""
    if x.ndim != 2 or x.shape[0] != x.shape[1] or x.shape[0] < 2:
        return False
    if _is_frame(table) and [str(c) for c in table.columns] != [str(i) for i in table.index]:
        return False
    return bool(np.all(np.diag(x) == 0) and np.array_equal(x, x.T))


def distances(table, coefficient="bray", transform=None, *, threads=None):
    """Distances between the rows (objects) of a raw table.

    Parameters:
      table        n x p values (n >= 2 objects, p >= 1 variables): a numpy
                   array or array-like, or a pandas DataFrame whose index
                   labels the objects.  Finite values; Bray-Curtis, its
                   square root, chi-square and Hellinger need values of at
                   least 0 after the transformation.  A masked array with
                   a masked value is refused.
      coefficient  "bray" (Bray-Curtis), "sqrt-bray" (its square root),
                   "chisq" (chi-square), "hellinger" or "euclidean".
      transform    None, or applied to each value first: "sqrt",
                   "root4" (y^0.25), "ln" (ln y), "ln1"
                   (ln(1 + y)), "log10" or "log10-1" (log10(1 + y)).
                   The names are pcoa-batch's.
      threads      how many threads the pairs are divided among, 1 to 1024
                   (default: one per core); the results are the same bits
                   for every number.

    Returns the n x n distances: a numpy array, or a DataFrame labelled by
    the table's index on both sides.  The table is not changed.

    >>> x = np.array([[1, 0, 4], [2, 2, 0], [0, 5, 1]])
    >>> D = pcoa.distances(x, "bray", transform="sqrt")
    >>> D.round(4)
    array([[0.    , 0.6569, 0.6793],
           [0.6569, 0.    , 0.5336],
           [0.6793, 0.5336, 0.    ]])
    """
    coefficient = checks.choice(coefficient, checks.COEFFICIENTS, "coefficient")
    if transform is not None:
        transform = checks.choice(transform, checks.TRANSFORMS, "transform")
    threads = _threads(threads)
    what = "the table"
    ids = None
    columns = None
    if _is_frame(table):
        ids = _ids_of(table.index, what)
        columns = list(table.columns)
        x = checks.to_float_array(_frame_values(table, what), what)
    else:
        x = checks.to_float_array(table, what)
    checks.check_table(x, ids, columns)
    if _looks_like_distances(x, table):
        import warnings
        warnings.warn(f"{what} is square and symmetric with zeros on its diagonal, as a "
                      "distance matrix is, but pcoa.distances() takes its rows for objects and "
                      "its columns for variables; to analyse it as distances, give it to "
                      "pcoa.pcoa() itself", UserWarning, stacklevel=2)
    if transform is not None:
        y, error, i, j = _core.transform(x, transform)
        if y is None:
            raise ValueError(checks.transform_error(error, x, i - 1, j - 1, transform, ids))
    else:
        y = x
    checks.check_counts(y, coefficient, transform, ids)
    dist, error, i, j = _core.distance(y, coefficient, threads)
    if dist is None:
        if error == "zero_sum_row":
            raise ValueError(checks.zero_sum_error(i - 1, coefficient, ids))
        raise ValueError(checks.root_error(i - 1, j - 1, coefficient, ids))
    dist = np.ascontiguousarray(dist)
    if not np.isfinite(dist).all():
        raise ValueError(f"{checks.COEFFICIENT_NAMES[coefficient]} distances overflow: "
                         "the table's values are too large; scale them down")
    if ids is not None:
        import pandas as pd
        return pd.DataFrame(dist, index=pd.Index(ids), columns=pd.Index(ids))
    return dist
