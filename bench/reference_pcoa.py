#!/usr/bin/python3
"""The same analysis as a pcoa run, as a user would script it with numpy and
scipy, for whole-process timing side by side with the program.

  reference_pcoa.py MATRIX_FILE COORDINATES_FILE [--no-correction]

Reads the square distance matrix, centres A = -0.5 d^2, decomposes it with
its eigenvectors, and (unless --no-correction) finds the largest real
eigenvalue of the 2n x 2n Special matrix, corrects the distances by it and
decomposes again; writes the coordinates of the kept axes.
"""
import sys

import numpy as np
import scipy.linalg


def centred(a):
    return a - a.mean(axis=0)[None, :] - a.mean(axis=1)[:, None] + a.mean()


def coordinates(d):
    a = -0.5 * d * d
    np.fill_diagonal(a, 0.0)
    alpha = centred(a)
    values, vectors = scipy.linalg.eigh(alpha)
    order = np.argsort(values)[::-1]
    values, vectors = values[order], vectors[:, order]
    return alpha, values, vectors * np.sqrt(np.abs(values))


def main():
    matrix, out = sys.argv[1], sys.argv[2]
    correct = "--no-correction" not in sys.argv
    d = np.loadtxt(matrix)
    n = d.shape[0]
    np.fill_diagonal(d, 0.0)
    alpha, values, coords = coordinates(d)
    if correct and values.min() < -5e-6:
        special = np.zeros((2 * n, 2 * n))
        special[:n, n:] = 2.0 * alpha
        special[n:, :n] = -np.eye(n)
        special[n:, n:] = -4.0 * centred(-0.5 * d)
        w = scipy.linalg.eigvals(special)
        c2 = max(0.0, float(w.real.max()))
        corrected = d + c2
        np.fill_diagonal(corrected, 0.0)
        alpha, values, coords = coordinates(corrected)
        keep = np.abs(values) > 5e-6
    else:
        keep = values > 5e-6
    np.savetxt(out, coords[:, keep], fmt="%10.5f", delimiter="")


main()
