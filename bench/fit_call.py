"""The fit alone, as the Python module's core runs it: vectors and factors
of an environmental table fitted to the first 2 axes of coordinates, with
999 permutations.  Prints the best and the median of the repeats.

    fit_call.py COORDINATES.tsv ENV.tsv [REPEATS]

The types line of QIIME 2 says which columns are numeric; without it a
column of numbers is numeric."""
import statistics
import sys
import time

import numpy as np
import pandas as pd

from pcoa import _core


def main():
    coordinates, env = sys.argv[1], sys.argv[2]
    repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    x = pd.read_csv(coordinates, sep="\t", index_col=0)
    table = pd.read_csv(env, sep="\t", index_col=0, dtype=str)
    types = table.loc["#q2:types"] if "#q2:types" in table.index else None
    table = table.drop(index="#q2:types", errors="ignore").loc[x.index.astype(str)]
    values, codes, levels = [], [], []
    for name in table.columns:
        numeric = (types[name] == "numeric") if types is not None else \
            pd.to_numeric(table[name], errors="coerce").notna().all()
        if numeric:
            values.append(table[name].astype(float).to_numpy())
        else:
            names = sorted(set(table[name]))
            codes.append(table[name].map({v: k for k, v in enumerate(names)}).to_numpy(np.int32))
            levels.append(len(names))
    n = len(x)
    xs = np.ascontiguousarray(x.to_numpy(dtype=float)[:, :2])
    vs = np.column_stack(values) if values else np.zeros((n, 0))
    cs = np.column_stack(codes) if codes else np.zeros((n, 0), dtype=np.int32)
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        out = _core.fit(xs, vs, cs, levels, 999, 1)
        times.append(time.perf_counter() - start)
    print(f"core fit\t{min(times):.4f}\t{statistics.median(times):.4f}\t"
          f"r2 {' '.join(f'{v:.12f}' for v in out['vector_r2'][:2])}")


main()
