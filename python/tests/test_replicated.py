"""Replicated objects (technical replicates, identical samples): each object
of a random count table repeated several times.  The centred matrix then
has a null space of all but a few dimensions, on which the QL iteration's
own rules never finish; every such analysis must end normally with the
eigenvalues numpy finds and the constants numpy and scipy find."""
import numpy as np
import pytest
import scipy.linalg
from scipy.spatial.distance import pdist, squareform

import pcoa


def gower(a):
    return a - a.mean(axis=0) - a.mean(axis=1)[:, None] + a.mean()


def replicated(objects, copies, seed):
    rng = np.random.default_rng(seed)
    profiles = rng.poisson(2.0, size=(objects, 25)).astype(float)
    profiles[profiles.sum(axis=1) == 0, 0] = 1.0
    return np.repeat(profiles, copies, axis=0)


def distances(table, coefficient):
    if coefficient == "jaccard":
        return squareform(pdist(table > 0, "jaccard"))
    return squareform(pdist(table, coefficient))


def centred_eigenvalues(d):
    return np.linalg.eigvalsh(gower(-0.5 * d * d))[::-1]


def cailliez_constant(d):
    """The largest real eigenvalue of [[0, 2 A1], [-I, -4 A2]], dense."""
    n = len(d)
    a1 = gower(-0.5 * d * d)
    a2 = gower(-0.5 * d)
    special = np.block([[np.zeros((n, n)), 2 * a1], [-np.eye(n), -4 * a2]])
    return scipy.linalg.eigvals(special).real.max()


# Orders and replications that stopped with "Too many iterations in TQLI"
# before the iteration could finish on such data.
CASES = [(200, 10), (400, 20), (400, 40), (600, 25)]


@pytest.mark.parametrize("correction", ["none", "lingoes", "cailliez"])
@pytest.mark.parametrize("coefficient", ["euclidean", "braycurtis", "jaccard", "cityblock"])
@pytest.mark.parametrize("n,copies", CASES)
def test_replicated_objects_end_normally_with_the_peers_values(n, copies, coefficient, correction):
    d = distances(replicated(n // copies, copies, seed=n + copies), coefficient)
    r = pcoa.pcoa(d, correction=correction)
    if r.corrected:
        first = centred_eigenvalues(d)
        scale = abs(first[0])
        np.testing.assert_allclose(np.sort(r.first_pass.eigenvalues)[::-1], first,
                                   rtol=0, atol=1e-10 * scale)
        if correction == "lingoes":
            c = -first[-1]
            assert abs(r.constant - c) <= 1e-10 * scale
            corrected = np.sqrt(d * d + 2 * c)
        else:
            c = cailliez_constant(d)
            assert abs(r.constant - c) <= 1e-9 * abs(c)
            corrected = d + c
        np.fill_diagonal(corrected, 0.0)
        expected = centred_eigenvalues(corrected)
    else:
        expected = centred_eigenvalues(d)
    np.testing.assert_allclose(np.sort(r.eigenvalues)[::-1], expected,
                               rtol=0, atol=1e-10 * abs(expected[0]))
