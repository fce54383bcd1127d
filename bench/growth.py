#!/usr/bin/python3
"""Growth exponents and ratios from a bench_eigen run.

  bench_eigen --benchmark_out=run.json --benchmark_out_format=json
  bench/growth.py run.json

For every solver: the time at each size (the fastest repetition), the
exponent of growth between neighbouring sizes, log(t2 / t1) / log(n2 / n1),
and over the whole range; then the program's kernels as a multiple of
LAPACK's and Eigen's time at each size.
"""
import json
import math
import sys
from collections import defaultdict


def main():
    with open(sys.argv[1]) as f:
        run = json.load(f)
    times = defaultdict(dict)  # solver -> size -> fastest time in ms
    for b in run["benchmarks"]:
        if b.get("run_type") == "aggregate" or b.get("error_occurred"):
            continue
        solver, size = b["run_name"].rsplit("/", 1)
        unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        t = b["cpu_time"] * unit
        size = int(size)
        times[solver][size] = min(t, times[solver].get(size, math.inf))

    print(f"context: {run['context'].get('host_name', '')}, "
          f"{run['context'].get('num_cpus', '')} CPUs, "
          f"kernels {run['context'].get('kernel_isa', '?')}, "
          f"openblas threads {run['context'].get('openblas_threads', '?')}")
    print()
    print(f"{'solver':40} {'size':>6} {'ms':>10} {'exponent':>9}")
    for solver, by_size in times.items():
        sizes = sorted(by_size)
        for k, n in enumerate(sizes):
            slope = ""
            if k > 0:
                m = sizes[k - 1]
                slope = f"{math.log(by_size[n] / by_size[m]) / math.log(n / m):.2f}"
            print(f"{solver:40} {n:6d} {by_size[n]:10.2f} {slope:>9}")
        if len(sizes) > 1:
            a, b = sizes[0], sizes[-1]
            whole = math.log(by_size[b] / by_size[a]) / math.log(b / a)
            print(f"{solver:40} {f'{a}-{b}':>6} {'':>10} {whole:9.2f}")
    print()
    pairs = [("BM_tred2_tqli", ["BM_dsyevd", "BM_Eigen_SelfAdjoint", "BM_tred2_tqli_transcription"]),
             ("BM_balanc_elmhes_hqr", ["BM_dgeev", "BM_Eigen_EigenSolver",
                                       "BM_balanc_elmhes_hqr_transcription"])]
    for ours, others in pairs:
        for other in others:
            if ours not in times or other not in times:
                continue
            common = sorted(set(times[ours]) & set(times[other]))
            ratios = ", ".join(f"{n}: {times[ours][n] / times[other][n]:.2f}" for n in common)
            print(f"{ours} / {other}: {ratios}")


main()
