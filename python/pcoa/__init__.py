"""Principal coordinate analysis with corrections for negative eigenvalues.

    >>> import numpy as np, pcoa
    >>> d = np.array([[0, 3, 4], [3, 0, 5], [4, 5, 0]], dtype=float)
    >>> r = pcoa.pcoa(d, correction="cailliez")
    >>> r.eigenvalues.round(4)
    array([ 8.5828,  4.0839, -0.    ])

pcoa() analyses a square distance matrix (a numpy array, a pandas DataFrame
or a scikit-bio DistanceMatrix); distances() turns a raw table of objects by
variables into one.  The arithmetic is the console program's, to the bit.
"""

from ._analysis import ConvergenceError, Pass, Result, distances, pcoa

__all__ = ["pcoa", "distances", "Result", "Pass", "ConvergenceError"]
__version__ = "1.0"
