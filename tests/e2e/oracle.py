#!/usr/bin/python3
"""Writes the case file of a whole run on a square matrix, with the listing
worked out independently: numpy's eigen-solvers and a separate rendering of
the line shapes.  Used to author cases; the tests never run it.

  oracle.py NAME MATRIX_FILE N SIMIL KIND METHOD SAVE [screen]

The values shown in hqr's order (the two lists of the Cailliez block under
intermediate printing) cannot be known independently of that order; their
lines are left as <any> and their values are checked by the unit tests.
"""
import math
import sys

import numpy as np

F32 = np.float32
TOL = float(F32(5.0e-6))


def fixed(v, w, d):
    if not math.isfinite(v):
        return "*" * w
    t = "%.*f" % (d, v)
    if t.startswith("-") and not any(c in "123456789" for c in t):
        t = t[1:]
    if len(t) == w + 1:
        if t.startswith("0."):
            t = t[1:]
        elif t.startswith("-0."):
            t = "-" + t[2:]
    if len(t) > w:
        return "*" * w
    return t.rjust(w)


def rows(values):
    if len(values) == 0:
        return [""]
    return [" " + "".join(fixed(v, 10, 5) for v in values[k:k + 8])
            for k in range(0, len(values), 8)]


def text(*items):
    """A free-format output statement of texts and integers."""
    lines, line = [], ""
    for it in items:
        if isinstance(it, int):
            k = len(str(abs(it)))
            if line and len(line) + k >= 80:
                lines.append(line)
                line = ""
            line += " " + str(it)
        else:
            if line and len(line) + len(it) >= 80:
                lines.append(line)
                line = ""
            if not line:
                line = " "
            line += it
    lines.append(line)
    return lines


def titled(title, m):
    out = ["", " " + title]
    for r in m:
        out += rows(list(r))
    return out


def name79(s):
    return s.ljust(79)


def gower(a):
    n = a.shape[0]
    s = a.sum(axis=0) / n
    g = a.sum() / n / n
    return a - s[:, None] - s[None, :] + g


def main():
    name, matfile, n, simil, kind, method, save = sys.argv[1:8]
    screen = len(sys.argv) > 8 and sys.argv[8] == "screen"
    n, simil, kind, method, save = int(n), int(simil), int(kind), int(method), int(save)
    raw = open(matfile).read()
    vals = [float(x) for x in raw.replace(",", " ").split()]
    d = np.array(vals[: n * n]).reshape(n, n)
    if simil == 1:
        d = 1.0 - d
    np.fill_diagonal(d, 0.0)
    res = []  # the results listing
    if kind < 0:
        res += titled("Original matrix D", d)
    con_after = []
    lam, c2 = 0.0, 0.0
    ipass = 0
    passes = 0
    while True:
        ipass += 1
        passes += 1
        res += [""]
        res += text("*** Results of PCoA on the original distance matrix ***") if ipass == 1 \
            else text("*** Results of PcoA on corrected distance ", "matrix ***")
        if ipass == 1:
            a = -(0.5 * d * d)
        elif method == 1:
            a = -(0.5 * d * d) + lam
        else:
            a = -(0.5 * (d + c2) * (d + c2))
        np.fill_diagonal(a, 0.0)
        if kind < 0:
            res += titled("Matrix A = [-0.5 d**2]", a)
        alpha = gower(a)
        if kind < 0:
            res += titled("Matrix alpha (= matrix A, Gower-centred)", alpha)
        trace = float(np.trace(alpha))
        res += ["", " Trace of Gower-centred matrix =         " + fixed(trace, 10, 5)]
        ev = np.sort(np.linalg.eigvalsh(alpha))[::-1]
        res += ["", " PCoA eigenvalues"] + rows(list(ev))
        neg = int(np.sum(ev < -TOL))
        if ipass == 1:
            if neg == 0:
                res += [""] + text("There are no negative eigenvalues.") + \
                    text("No correction is necessary.")
                ipass = 2
            elif method == 3:
                res += text("The negative eigenvalues, if any,") + \
                    text("are being ignored in this analysis.")
                ipass = 2
            elif method == 1:
                lam = float(ev.min())
                res += ["", " The largest negative eigenvalue is" + fixed(lam, 15, 10)]
        total = float(ev.sum())
        res += ["", " Sum of computed eigenvalues =           " + fixed(total, 10, 5), ""]
        if abs(F32(total - trace)) > F32(1.0e-5):
            res += text("Warning: The sum of eigenvalues does not ", "equal the")
            res += text("         trace of the Gower-centred matrix ", "precisely.")
            res += [""]
        if ipass == 1 and method == 2:
            res += text("*** Create Special matrix and find its largest ", "eigenvalue ***")
            delta1 = 2 * alpha
            if kind < 0:
                res += titled("Matrix delta1 (pxp) = 2 alpha (Gower-centred)", delta1)
            delta2 = -(d * 0.5)
            if kind < 0:
                res += titled("Matrix delta2 = [-0.5 d]", delta2)
            delta2 = gower(delta2)
            if kind < 0:
                res += titled("Matrix delta2 (Gower-centred)", delta2)
            delta2 = -(delta2 * 4.0)
            if kind < 0:
                res += titled("Matrix delta2 (pxp) = -4 delta2 (Gower-centred)", delta2)
            s = np.zeros((2 * n, 2 * n))
            s[:n, n:] = delta1
            s[n:, n:] = delta2
            s[n:, :n] = -np.eye(n)
            if kind < 0:
                res += titled("Special matrix (2px2p)", s)
            w = np.linalg.eigvals(s)
            best = max(w, key=lambda z: z.real)
            c2 = max(0.0, float(best.real))
            complex_flag = c2 > 0 and abs(best.imag) > 0
            if complex_flag:
                res += [""] + text("WARNING: the largest eigenvalue of the ", "Special matrix")
                res += text("is complex. This may not be the correction ", "that you want.")
                res += text("Here is the list of eigenvalues (real and imaginary ", "portions).")
            if kind < 0 or complex_flag:
                lines = len(rows([0.0] * (2 * n)))
                res += ["", " Real portion of eigenvalues of Special matrix"] + ["<any>"] * lines
                res += [""] + text("Imaginary portion of eigenvalues of ", "Special matrix")
                res += ["<any>"] * lines
            res += ["", " The largest eigenvalue of the Special matrix is" + fixed(c2, 15, 10)]
        if ipass == 2:
            break
    k = n
    nskip = 0
    while k >= 1:
        z = ev[k - 1] <= TOL if method == 3 else abs(ev[k - 1]) <= TOL
        if not z:
            break
        nskip += 1
        k -= 1
    if save >= 1:
        word = "positive" if method == 3 else "non-zero"
        res += text("The number of %s eigenvalues is:" % word, n - nskip)
        if method == 3:
            res += text("Principal coordinates corresponding") + text("to positive eigenvalues only")
        else:
            res += text("Non-zero Principal coordinates")
        res += [l.replace(name79("coords.txt"), "<name:coords.txt>")
                for l in text('have been written to output file: "', name79("coords.txt"), '"')]

    con = [" Principal coordinate analysis",
           " with correction for negative eigenvalues, if any.",
           " Maximum size of matrix:  400 objects and descriptors", "",
           " Do you wish to print results", "    (0) On screen", "    (1) In a file"]
    if not screen:
        con += ["", " Name of output file?"]
        con += [l.replace(name79("out.txt"), "<name:out.txt>")
                for l in text("Results will be written to file ", name79("out.txt"))]
        con += [""]
    con += text("Do you have a file with (1) a square Distance or Similarity ", "matrix, or")
    con += ["                         (2) raw data    ?",
            " (Type -1 or -2 to get intermediate matrices printed.)",
            " Name of input file with square D or S matrix?"]
    con += [l.replace(name79("d.txt"), "<name:d.txt>")
            for l in text("Input file name (D or S matrix): ", name79("d.txt"))] + [""]
    con += [" How many objects?", " Is it a Distance (0) or a Similarity (1) matrix ?"]
    con += [" Correction for negative eigenvalues, if any: ",
            " 1) Method 1 (Lingoes):  d'(i,j) = sqrt(d(i,j)**2 + 2*c1)",
            " 2) Method 2 (Cailliez): d'(i,j) = d(i,j) + c2",
            " 3) No correction: yields coordinates corresponding",
            "    to positive eigenvalues only",
            "<blanks:11>", ""]
    time_block = ["", "<blanks:11>", " Real time spent:<time> seconds"]
    tail = [" Do you wish to save the principal coordinates in a separate file?",
            "    (0) No", "    (1) Yes"]
    if save >= 1:
        tail += ["", " Name of coordinates file?"]
    tail += ["", " End of program."]

    answers = ["0" if screen else "1"] + ([] if screen else ["out.txt"])
    answers += [str(kind), "d.txt", str(n), str(simil), str(method), str(save)]
    if save >= 1:
        answers += ["coords.txt"]

    print("# " + name)
    print("=== file d.txt")
    sys.stdout.write(raw if raw.endswith("\n") else raw + "\n")
    print("=== stdin")
    print("\n".join(answers))
    print("=== status 0")
    if screen:
        # The listing and the dialogue interleave on the console.
        out = con + (res[: -0 or None])
        print("=== stdout")
        print("\n".join(con))
        print("(screen runs are written by hand)")
    else:
        print("=== stdout")
        body = con
        for p in range(passes):
            body += time_block
        body += tail
        print("\n".join(body))
        print("=== out out.txt")
        print("\n".join(res))
    if save >= 1:
        print("=== out coords.txt")
        for i in range(n):
            print("<any>")
    sys.stdout.flush()


main()
