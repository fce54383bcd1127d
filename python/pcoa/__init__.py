"""Principal coordinate analysis with corrections for negative eigenvalues.

    >>> import numpy as np, pcoa
    >>> d = np.array([[0, 1, 4], [1, 0, 1], [4, 1, 0]], dtype=float)
    >>> r = pcoa.pcoa(d, correction="cailliez")
    >>> r.first_pass.eigenvalues.round(6)
    array([ 8.,  0., -2.])
    >>> round(r.constant, 6), r.eigenvalues.round(6), r.coordinates.ravel().round(6)
    (2.0, array([18.,  0.,  0.]), array([ 3.,  0., -3.]))

pcoa() analyses a square distance matrix (a numpy array, a pandas DataFrame
or a scikit-bio DistanceMatrix); distances() turns a raw table of objects by
variables into one.  The arithmetic is the console program's, to the bit.
"""

from ._analysis import ConvergenceError, Pass, Result, distances, pcoa

__all__ = ["pcoa", "distances", "Result", "Pass", "ConvergenceError"]
__version__ = "1.0"
