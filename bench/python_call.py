#!/usr/bin/python3
"""Times the Python module's call against scikit-bio's pcoa and the numpy +
scipy script reference_pcoa.py, on Bray-Curtis distances of random sparse
counts (60 species).

  PYTHONPATH=build/python/package bench/python_call.py [SIZES...]   (default 400 2000)

pcoa.pcoa and scikit-bio's pcoa are timed as calls in one process (best of
a few repetitions); reference_pcoa.py as the whole process it is, reading
the matrix from a text file and writing the coordinates, with the time of
np.loadtxt on that file shown beside it.
"""
import os
import subprocess
import sys
import tempfile
import time
import warnings

import numpy as np

import pcoa

HERE = os.path.dirname(os.path.abspath(__file__))


def best(f, repeat):
    times = []
    for _ in range(repeat):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return min(times)


def counts(n, p, seed):
    rng = np.random.default_rng(seed)
    x = rng.poisson(0.8, size=(n, p)).astype(float)
    x[np.arange(n), rng.integers(0, p, size=n)] += 1.0
    return x


def main():
    sizes = [int(s) for s in sys.argv[1:]] or [400, 2000]
    try:
        from skbio import DistanceMatrix
        from skbio.stats.ordination import pcoa as skbio_pcoa
    except ImportError:
        skbio_pcoa = None
    print("n\twhat\tseconds")
    for n in sizes:
        repeat = 5 if n <= 500 else 2
        d = pcoa.distances(counts(n, 60, 7), "bray")
        for correction in ("none", "lingoes", "cailliez"):
            s = best(lambda: pcoa.pcoa(d, correction=correction), repeat)
            print(f"{n}\tpcoa.pcoa {correction}\t{s:.3f}", flush=True)
        if skbio_pcoa is not None:
            dm = DistanceMatrix(d)
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", RuntimeWarning)
                s = best(lambda: skbio_pcoa(dm), repeat)
            print(f"{n}\tscikit-bio pcoa (no correction)\t{s:.3f}", flush=True)
        with tempfile.TemporaryDirectory() as tmp:
            matrix = os.path.join(tmp, "d.txt")
            np.savetxt(matrix, d, fmt="%.17g")
            s = best(lambda: np.loadtxt(matrix), 1)
            print(f"{n}\tnp.loadtxt of the matrix file\t{s:.3f}", flush=True)
            for flag in (["--no-correction"], []):
                cmd = [sys.executable, os.path.join(HERE, "reference_pcoa.py"), matrix,
                       os.path.join(tmp, "c.txt")] + flag
                s = best(lambda: subprocess.run(cmd, check=True), 1)
                what = "no correction" if flag else "Cailliez"
                print(f"{n}\treference_pcoa.py process, {what}\t{s:.3f}", flush=True)


main()
