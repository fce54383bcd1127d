#!/usr/bin/python3
"""Writes tests/record/record.txt, the stored record that
tests/unit/record_test.cpp holds the analysis to bit for bit.

    tests/record/make_record.py [BUILD]      (BUILD: the build folder, default build)

The cases' inputs are exact decimals.  The script writes them, has the built
test (pcoa_unit_tests, Record.*) print what the analysis gives for them in
hexadecimal, and checks every value against an independent computation
before it writes the record:

  eigenvalues and constants  numpy/scipy (LAPACK's symmetric and general
                             solvers) on matrices formed from the inputs,
                             within 1e-13 of the largest eigenvalue's
                             magnitude (c2 within 1e-12 of itself);
  coordinates                the eigenvectors times the roots, each axis up
                             to its sign, within 1e-10 of the largest;
  shares, cumulative shares  recomputed here from the recorded eigenvalues
                             in the order the figures' definition gives:
                             equal to the last bit;
  broken stick               exact rational arithmetic, rounded once: within
                             one unit in the last place;
  complex flag, imaginary    the Special matrix's eigenvalues from numpy:
                             the flag, and the imaginary part (its sign
                             included) within 1e-12 of the modulus.

The last bits of the solver's outputs are therefore the program's own, held
to the independent values within the tolerances above; the record keeps
them so that any change to any step, down to the last bit, is seen.  A
value outside its tolerance stops the script and nothing is written.
"""
import fractions
import os
import subprocess
import sys
import tempfile

import numpy as np
import scipy.linalg

HERE = os.path.dirname(os.path.abspath(__file__))
RECORD = os.path.join(HERE, "record.txt")


def city_block(points):
    p = np.array(points, dtype=float)
    return np.abs(p[:, None, :] - p[None, :, :]).sum(axis=2)


# Non-Euclidean distances (city-block ones between points with integer
# coordinates): pass 1 has negative eigenvalues.
BLOCKS = city_block([[0, 0], [3, 1], [1, 4], [5, 5], [2, 7], [6, 2], [4, 9]])
# A matrix that is not symmetric and holds a negative value: the largest
# eigenvalue of the Special matrix is a complex pair.
SKEW = np.array([[0, 0.4, 0.3], [0.4, 0, -0.7], [0.4, 0.1, 0]])
# Counts of species at sites, square-rooted, Bray-Curtis dissimilarities.
COUNTS = np.array([[5, 0, 2, 1, 9], [3, 4, 0, 0, 2], [0, 7, 1, 3, 0], [8, 1, 6, 0, 4],
                   [1, 0, 0, 5, 3], [2, 2, 9, 1, 0]], dtype=float)
# More counts, untransformed, chi-square distances: enough pairs that a
# weight taken another way changes some distance's last bit.
MORE_COUNTS = np.array([[2, 0, 3, 0, 2, 3, 5, 1], [3, 3, 1, 2, 1, 2, 4, 2], [4, 1, 1, 3, 5, 2, 2, 3],
                        [3, 2, 1, 4, 2, 1, 1, 3], [6, 4, 1, 2, 0, 2, 3, 1], [2, 2, 2, 2, 9, 3, 1, 1],
                        [4, 0, 2, 1, 2, 2, 1, 2], [2, 3, 1, 1, 2, 4, 0, 4], [2, 1, 0, 1, 2, 3, 2, 0],
                        [1, 1, 3, 1, 0, 5, 1, 1], [2, 0, 3, 5, 0, 2, 3, 2], [4, 1, 3, 0, 5, 3, 5, 3]],
                       dtype=float)
NONE, SQRT, LOG10_1, BRAY, CHI_SQUARE, HELLINGER = 0, 1, 6, 0, 2, 3

CASES = [
    ("none", "none", "matrix", BLOCKS),
    ("lingoes", "lingoes", "matrix", BLOCKS),
    ("cailliez", "cailliez", "matrix", BLOCKS),
    ("complex", "cailliez", "matrix", SKEW),
    ("raw", "none", "raw", COUNTS),
    ("chisq", "lingoes", "raw", MORE_COUNTS),
    ("hellinger", "cailliez", "raw", MORE_COUNTS),
]
# The raw cases' transformation and coefficient, by the core's numbering.
RAW = {"raw": (SQRT, BRAY), "chisq": (NONE, CHI_SQUARE), "hellinger": (LOG10_1, HELLINGER)}


def decimal(v):
    text = repr(float(v))
    return text[:-2] if text.endswith(".0") else text


def write_inputs(out):
    out.write("# Written by tests/record/make_record.py, which says how each value was checked.\n")
    for name, method, kind, x in CASES:
        out.write(f"case {name}\nmethod {method}\n")
        if kind == "raw":
            t, c = RAW[name]
            out.write(f"raw {x.shape[0]} {x.shape[1]} {t} {c}\n")
        else:
            out.write(f"matrix {x.shape[0]}\n")
        for row in x:
            out.write("input " + " ".join(decimal(v) for v in row) + "\n")


def program_values(build):
    binary = os.path.join(build, "tests", "pcoa_unit_tests")
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "values")
        subprocess.run([binary, "--gtest_filter=Record.*"], check=True, capture_output=True,
                       env=dict(os.environ, PCOA_RECORD_OUT=out))
        values, name = {}, None
        for line in open(out):
            key, *rest = line.split()
            if key == "case":
                name = rest[0]
                values[name] = {}
            else:
                values[name][key] = [float.fromhex(v) for v in rest]
    return values


def gower(a):
    # Column means in both places, as for a matrix that is not symmetric.
    s = a.mean(axis=0)
    return a - s[:, None] - s[None, :] + a.mean()


def centred(d):
    a = -0.5 * d * d
    np.fill_diagonal(a, 0.0)
    return gower(a)


def symmetric_eigen(g):
    # The lower triangle, as the program's symmetric solver reads it.
    low = np.tril(g) + np.tril(g, -1).T
    w, v = scipy.linalg.eigh(low)
    return w[::-1], v[:, ::-1]


def special(d, g1):
    n = d.shape[0]
    delta2 = -4.0 * gower(-0.5 * d)
    s = np.block([[np.zeros((n, n)), 2.0 * g1], [-np.eye(n), delta2]])
    w = np.linalg.eigvals(s)
    k = np.argmax(w.real)
    return w[k], np.abs(w).max()


def bray_curtis(x):
    n = x.shape[0]
    d = np.zeros((n, n))
    for i in range(n):
        for j in range(n):
            d[i, j] = np.abs(x[i] - x[j]).sum() / (x[i] + x[j]).sum()
    return d


def chi_square(x):
    rows, cols, total = x.sum(axis=1), x.sum(axis=0), x.sum()
    p = x / rows[:, None]
    return np.sqrt(total * (((p[:, None, :] - p[None, :, :]) ** 2) / cols).sum(axis=2))


def hellinger(x):
    p = np.sqrt(x / x.sum(axis=1)[:, None])
    return np.sqrt(((p[:, None, :] - p[None, :, :]) ** 2).sum(axis=2))


def close(what, got, want, tol):
    got, want = np.asarray(got, dtype=float), np.asarray(want, dtype=float)
    if got.shape != want.shape or not np.all(np.abs(got - want) <= tol):
        sys.exit(f"{what}: the program's {got} against the independent {want} (tolerance {tol})")


def ulps(a, b):
    return abs(np.float64(a).view(np.int64) - np.float64(b).view(np.int64))


def check_figures(name, e, got):
    tol = 2.0 ** -26 * np.abs(e).max()
    positive = [v for v in e if v > tol]
    total = 0.0
    for v in positive:
        total += v
    proportion = [v / total if v > tol else 0.0 for v in e]
    cumulative, running = [], 0.0
    for v in e:
        if v > tol:
            running += v
        cumulative.append(min(running / total, 1.0) if running > 0 else 0.0)
    if got["proportion"] != proportion:
        sys.exit(f"{name}: shares {got['proportion']} against {proportion}")
    if got["cumulative"] != cumulative:
        sys.exit(f"{name}: cumulative shares {got['cumulative']} against {cumulative}")
    p = len(positive)
    for k, b in enumerate(got["broken_stick"], start=1):
        exact = (fractions.Fraction(0) if k > p else
                 sum(fractions.Fraction(1, i) for i in range(k, p + 1)) / p)
        if ulps(b, float(exact)) > 1:
            sys.exit(f"{name}: broken stick {k}: {b!r} against {float(exact)!r}")


def check_pass(name, d, got_e, got_rows, axes):
    g = centred(d)
    w, v = symmetric_eigen(g)
    scale = np.abs(w).max()
    close(f"{name}: eigenvalues", got_e, w, 1e-13 * scale)
    if got_rows is not None:
        want = v[:, :axes] * np.sqrt(np.abs(w[:axes]))
        got = np.array(got_rows)
        signs = np.sign((got * want).sum(axis=0))
        close(f"{name}: coordinates", got, want * signs, 1e-10 * np.abs(want).max())
    return g, w


def check_case(name, method, kind, x, got):
    d = x
    if kind == "raw":
        d = {"raw": lambda: bray_curtis(np.sqrt(x)), "chisq": lambda: chi_square(x),
             "hellinger": lambda: hellinger(np.log10(1.0 + x))}[name]()
    n = d.shape[0]
    axes = int(got["axes"][0])
    rows = [got[f"row{i}"] for i in range(1, n + 1)]
    if got["status"] != [0.0]:
        sys.exit(f"{name}: the analysis did not end as done: {got['status']}")
    two = got["passes"] == [2.0]
    g1, w1 = check_pass(f"{name}, pass 1", d, got["first"] if two else got["eigenvalues"],
                        None if two else rows, axes)
    complex_flag, imaginary = 0.0, 0.0
    if method == "lingoes" and two:
        lam = w1[-1]
        close(f"{name}: lambda", got["lambda"], [lam], 1e-13 * np.abs(w1).max())
        d2 = np.sqrt(d * d + 2.0 * -got["lambda"][0])
        np.fill_diagonal(d2, 0.0)
        check_pass(f"{name}, pass 2", d2, got["eigenvalues"], rows, axes)
    if method == "cailliez" and two:
        top, modulus = special(d, g1)
        close(f"{name}: c2", got["c2"], [top.real], 1e-12 * abs(top.real))
        if abs(top.imag) > 2.0 ** -23 * modulus:
            # Of a complex pair the general solver gives the member with the
            # negative imaginary part first, and that is the one chosen.
            complex_flag, imaginary = 1.0, -abs(top.imag)
            close(f"{name}: imaginary part", got["imaginary"], [imaginary], 1e-12 * modulus)
        d2 = d + got["c2"][0]
        np.fill_diagonal(d2, 0.0)
        check_pass(f"{name}, pass 2", d2, got["eigenvalues"], rows, axes)
    if got["complex"] != [complex_flag] or (complex_flag == 0.0 and got["imaginary"] != [0.0]):
        sys.exit(f"{name}: complex {got['complex']} {got['imaginary']} against {complex_flag}")
    check_figures(name, got["eigenvalues"], got)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "build")
    with open(RECORD, "w") as out:
        write_inputs(out)
    values = program_values(build)
    for name, method, kind, x in CASES:
        check_case(name, method, kind, x, values[name])
    keys = ["status", "passes", "axes", "lambda", "c2", "complex", "imaginary", "first",
            "eigenvalues", "proportion", "cumulative", "broken_stick"]
    with open(RECORD, "w") as out:
        write_inputs(out)
    text = open(RECORD).read().split("case ")
    with open(RECORD, "w") as out:
        out.write(text[0])
        for (name, _, _, x), block in zip(CASES, text[1:]):
            out.write("case " + block)
            got = values[name]
            n = x.shape[0]
            for key in keys + [f"row{i}" for i in range(1, n + 1)]:
                if key in got:
                    out.write(key + "".join(" " + v.hex() for v in got[key]) + "\n")
    print(f"{RECORD}: {len(CASES)} cases checked and written")


if __name__ == "__main__":
    main()
