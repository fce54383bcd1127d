#!/usr/bin/python3
"""A sample of one-line mutants of the analysis and its front ends, each run
against the test suite: a mutant is killed when a test fails.  Run by hand
(it takes about a minute a mutant), not by make test:

    tests/mutation/run_mutants.py [JOBS] [NAME...]

It clones the checkout's last commit into a fresh temporary folder, builds
it once, and for each mutant (all, or those named) changes one line,
rebuilds, runs ctest (stopping at the first failure; the few tests of a
minute each and the R package are left out), and puts the line back.  It prints one line a
mutant and the killed share; the clone is removed at the end.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

# (name, file, the text of the line as it is, the same text mutated).
MUTANTS = [
    # Gower centring and matrix A.
    ("gower_grand_mean", "src/ordination/gower.cpp",
     "double g = (total / dn) / dn;", "double g = total / (dn * dn);"),
    ("gower_order", "src/ordination/gower.cpp",
     "a(j, k) = ((a(j, k) - s(j)) - s(k)) + g;", "a(j, k) = (a(j, k) - (s(j) + s(k))) + g;"),
    ("matrix_a_half", "src/ordination/gower.cpp",
     "a(i, j) = -(0.5 * d(i, j) * d(i, j));", "a(i, j) = -(0.5 * (d(i, j) * d(i, j)));"),
    ("gower_diagonal", "src/ordination/gower.cpp",
     "for (int i = 1; i <= n; ++i) a(i, i) = 0.0;", "for (int i = 1; i < n; ++i) a(i, i) = 0.0;"),
    # Lingoes.
    ("lingoes_strict", "src/ordination/lingoes.cpp",
     "if (eigval(j) < lambda) lambda = eigval(j);", "if (eigval(j) <= lambda) lambda = eigval(j);"),
    ("lingoes_sign", "src/ordination/lingoes.cpp",
     "a(i, j) = -(0.5 * d(i, j) * d(i, j)) + lambda;",
     "a(i, j) = -(0.5 * d(i, j) * d(i, j)) - lambda;"),
    # Cailliez.
    ("cailliez_choice", "src/ordination/cailliez.cpp",
     "if (ws.wr(k) > result.c2) {", "if (ws.wr(k) >= result.c2) {"),
    ("cailliez_imaginary_tolerance", "src/ordination/cailliez.cpp",
     "imaginary_tolerance = IMAGINARY_TOLERANCE * imaginary_tolerance;",
     "imaginary_tolerance = RELATIVE_TOLERANCE * imaginary_tolerance;"),
    ("cailliez_complex_strict", "src/ordination/cailliez.cpp",
     "std::fabs(ws.wi(chosen)) > imaginary_tolerance;",
     "std::fabs(ws.wi(chosen)) >= imaginary_tolerance;"),
    ("cailliez_imaginary_sign", "src/ordination/cailliez.cpp",
     "if (result.complex) result.imaginary = ws.wi(chosen);",
     "if (result.complex) result.imaginary = std::fabs(ws.wi(chosen));"),
    # The analysis.
    ("skipped_without_correction", "src/ordination/analysis.cpp",
     "bool zero = method == Method::none ? eigval(k) <= tolerance",
     "bool zero = method == Method::none ? eigval(k) < tolerance"),
    ("pass_tolerance_largest", "src/ordination/analysis.cpp",
     "return RELATIVE_TOLERANCE * std::fmax(std::fabs(eigval(1)), std::fabs(eigval(n)));",
     "return RELATIVE_TOLERANCE * std::fabs(eigval(1));"),
    ("negative_count", "src/ordination/analysis.cpp",
     "if (ws.eigval(j) < -tolerance) ++summary.negative;",
     "if (ws.eigval(j) <= -tolerance) ++summary.negative;"),
    ("trace_warning", "src/ordination/analysis.cpp",
     ": std::fabs(difference) > TRACE_TOLERANCE);", ": std::fabs(difference) >= TRACE_TOLERANCE);"),
    # The eigen-solvers.
    ("tred2_sign", "src/eigen/symmetric.cpp",
     "const double g = (f >= 0.0) ? -std::sqrt(h) : std::sqrt(h);",
     "const double g = (f > 0.0) ? -std::sqrt(h) : std::sqrt(h);"),
    ("hqr_exceptional_shift", "src/eigen/general.cpp",
     "x = 0.75 * s;", "x = 0.7500001 * s;"),
    ("hqr_shift_w", "src/eigen/general.cpp",
     "w = -0.4375 * (s * s);", "w = -0.4375 * s * s;"),
    ("hqr_iterations", "src/eigen/general.cpp",
     "IterationBudget budget{30, 30 * std::max(10, n)};",
     "IterationBudget budget{3, 30 * std::max(10, n)};"),
    ("hqr_negligible", "src/eigen/general.cpp",
     "if (std::fabs(a(l, l - 1)) + s == s) break;",
     "if (std::fabs(a(l, l - 1)) + s <= s * (1 + 1e-15)) break;"),
    ("balanc_sum", "src/eigen/general.cpp",
     "c = c + std::fabs(ci[j]);", "c = c + ci[j];"),
    # The raw data.
    ("bray_root", "src/data/distance.cpp",
     "return root ? std::sqrt(q) : q;", "return root ? q : std::sqrt(q);"),
    ("bray_minimum", "src/data/distance.cpp",
     "if (b < BRAY_CURTIS_MIN) return 1.0;", "if (b <= BRAY_CURTIS_MIN) return 0.0;"),
    ("chi_square_weight", "src/data/distance.cpp",
     "s += (1.0 / colsum(k)) * (diff * diff);", "s += (diff * diff) / colsum(k);"),
    ("hellinger_diff", "src/data/distance.cpp",
     "const double diff = std::sqrt(p) - std::sqrt(q);", "const double diff = std::sqrt(p - q);"),
    ("root4", "src/data/transform.cpp",
     "r = std::pow(v, 0.25);", "r = std::sqrt(std::sqrt(v));"),
    ("log10_constant", "src/data/transform.cpp",
     "r = std::log(v) * LOG10_E;", "r = std::log10(v);"),
    # The figures.
    ("broken_stick_over_n", "src/shared/figures.cpp",
     "if (k <= count) b[static_cast<std::size_t>(k - 1)] = tail / p;",
     "if (k <= count) b[static_cast<std::size_t>(k - 1)] = tail / (p + 1);"),
    ("running_commuted", "src/shared/figures.cpp",
     "running = running + e[k];", "running = e[k] + running;"),
    ("figures_negative_boundary", "src/shared/figures.cpp",
     "} else if (e[k] < -f.tolerance) {", "} else if (e[k] <= -f.tolerance) {"),
    ("leading_cumulative", "src/shared/figures.cpp",
     "f.cumulative[i] = std::fmin(running / trace, 1.0);", "f.cumulative[i] = running / trace;"),
    # The checks below every front end (pcoa-batch and Python call them).
    ("totals_tolerance", "src/shared/checks.cpp",
     "totals = std::fabs((v + v) - s) <= 1e-9 * std::fabs(s);",
     "totals = std::fabs((v + v) - s) <= 1e-6 * std::fabs(s);"),
    ("matrix_tolerance", "src/shared/checks.hpp",
     "inline constexpr double MATRIX_TOLERANCE = 1e-8;",
     "inline constexpr double MATRIX_TOLERANCE = 1e-7;"),
    ("symmetry_test", "src/shared/checks.cpp",
     "if (std::fabs(v(i, j) - v(j, i)) <= tolerance) continue;",
     "if (std::fabs(v(i, j) - v(j, i)) < tolerance) continue;"),
    # The Python module.
    ("python_constant_sign", "python/pcoa/_analysis.py",
     'self.constant = -out["lambda"] if correction == "lingoes" else out["c2"]',
     'self.constant = out["lambda"] if correction == "lingoes" else out["c2"]'),
    ("python_corrected", "python/pcoa/_analysis.py",
     'self.corrected = out["passes"] == 2', 'self.corrected = out["passes"] >= 1'),
    ("python_minimum_objects", "python/pcoa/_checks.py",
     "if n < _core.MIN_OBJECTS:", "if n < _core.MIN_OBJECTS - 1:"),
    ("python_negative_counts", "python/pcoa/_checks.py",
     "negative = y < 0.0", "negative = y < -1e-300"),
]

# Left out: the tests of a minute each (to keep a mutant near a minute),
# and those that time signals against a run, which a loaded machine can
# fail whatever the code.
SLOW = "python_test_scale|python_test_replicated|Threads.SymmetricKernels|AtRandomMoments"


def run(cmd, cwd, log):
    return subprocess.run(cmd, cwd=cwd, stdout=log, stderr=subprocess.STDOUT).returncode


def main():
    args = sys.argv[1:]
    jobs = args.pop(0) if args and args[0].isdigit() else "4"
    wanted = [m for m in MUTANTS if not args or m[0] in args]
    top = subprocess.run(["git", "-C", os.path.dirname(os.path.abspath(__file__)), "rev-parse",
                          "--show-toplevel"], capture_output=True,
                         text=True, check=True).stdout.strip()
    work = tempfile.mkdtemp(prefix="pcoa-mutants-")
    # Some tests run the programs as another user, who must reach them.
    os.chmod(work, 0o755)
    keep = False
    try:
        src = os.path.join(work, "src")
        subprocess.run(["git", "clone", "-q", top, src], check=True)
        build = os.path.join(src, "build")
        log_path = os.path.join(work, "log")
        with open(log_path, "w") as log:
            # The R package is left out: it compiles the whole core again at
            # every mutant, and its tests hold it to pcoa-batch's bits.
            if run(["cmake", "-S", ".", "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                    "-DPCOA_R=OFF"], src, log) or \
                    run(["cmake", "--build", build, "-j", jobs], src, log) or \
                    run(["ctest", "-j", jobs, "-E", SLOW], build, log):
                keep = True
                sys.exit(f"the unmutated build or its tests failed; see {log_path}")
        killed = []
        for name, path, before, after in wanted:
            file = os.path.join(src, path)
            text = open(file).read()
            if text.count(before) != 1:
                print(f"{name:32} not applied: the line is not found once in {path}")
                continue
            open(file, "w").write(text.replace(before, after))
            start = time.monotonic()
            with open(log_path, "w") as log:
                if run(["cmake", "--build", build, "-j", jobs], src, log):
                    verdict = "killed (does not build)"
                elif run(["ctest", "-j", jobs, "-E", SLOW, "--stop-on-failure"], build, log):
                    failed = [line.split(" - ", 1)[-1].rsplit(" (", 1)[0].strip()
                              for line in open(log_path) if line.rstrip().endswith(")")
                              and " - " in line and "(Failed" in line]
                    verdict = "killed by " + ", ".join(failed[:3])
                else:
                    verdict = "SURVIVED"
            open(file, "w").write(text)
            killed.append(not verdict.startswith("SURVIVED"))
            print(f"{name:32} {verdict} ({time.monotonic() - start:.0f} s)", flush=True)
        print(f"killed {sum(killed)} of {len(killed)}")
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
