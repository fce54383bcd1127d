"""What the module's tests share: the fixtures' folder, the built programs
that serve as yardsticks, and their runners."""
import os
import pathlib
import sys

import numpy as np
import pandas as pd
import pytest

DATA = pathlib.Path(__file__).parent / "data"
ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "support"))
from pcoa_support import TempRoot, run_program, start_program  # noqa: E402,F401
# Under CTest the build names its programs, and a missing one is a fault of
# the build, not a reason to skip.
UNDER_BUILD = os.environ.get("PCOA_REQUIRE_BUILD") == "1"


@pytest.hookimpl(tryfirst=True)
def pytest_configure(config):
    """pytest's temporary folders inside the run's one temporary folder,
    which is removed at the end unless a test failed."""
    if config.option.basetemp is None:
        config.pcoa_temp_root = TempRoot("pcoa-pytest-")
        config.option.basetemp = os.path.join(config.pcoa_temp_root.path, "basetemp")


def pytest_sessionfinish(session, exitstatus):
    root = getattr(session.config, "pcoa_temp_root", None)
    if root is not None:
        root.finish(failed=exitstatus != 0)


def built(variable, name):
    """The path of a built program, or None when it is not there."""
    path = os.environ.get(variable) or str(ROOT / "build" / name)
    return path if os.path.exists(path) else None


def require(variable, name):
    path = built(variable, name)
    if path is None:
        if UNDER_BUILD:
            pytest.fail(f"{name} is missing from the build")
        pytest.skip(f"{name} is not built")
    return path


def read_table(name):
    return pd.read_csv(DATA / name, sep="\t", index_col=0)


def same_bits(a, b):
    a = np.ascontiguousarray(a, dtype=np.float64)
    b = np.ascontiguousarray(b, dtype=np.float64)
    assert a.shape == b.shape
    different = np.flatnonzero(a.view(np.uint64) != b.view(np.uint64))
    assert different.size == 0, (
        f"{different.size} values differ, first at {np.unravel_index(different[0], a.shape)}: "
        f"{a.flat[different[0]]!r} against {b.flat[different[0]]!r}")


def numbers(values):
    return " ".join(repr(float(v)) for v in np.ravel(values))


def core_driver(args, text, kernels=None):
    """The analysis through the core alone (pcoa_core_driver): a dict of
    status, passes, axes, lambda, c2, eigenvalues, first and coordinates.
    kernels="portable" makes the kernels take their portable form."""
    driver = require("PCOA_CORE_DRIVER", "python/pcoa_core_driver")
    done = run_program([driver, *args], input=text, check=True, env={"PCOA_KERNELS": kernels or ""})
    out = {"rows": []}
    for line in done.stdout.splitlines():
        key, *values = line.split()
        if key == "row":
            out["rows"].append([float(v) for v in values])
        elif key in ("eigenvalues", "first"):
            out[key] = np.array([float(v) for v in values])
        else:
            out[key] = float(values[0])
    out["coordinates"] = np.array(out["rows"]).reshape(len(out["rows"]), int(out["axes"]))
    return out


def core_matrix(d, method, similarity=False, kernels=None):
    n = d.shape[0]
    return core_driver([method, "1" if similarity else "0"], f"{n}\n{numbers(d)}\n", kernels)


# The core's enumerators by position, as pcoa_core_driver takes them.
TRANSFORM_CODES = {None: 0, "sqrt": 1, "root4": 2, "ln": 3, "ln1": 4, "log10": 5,
                   "log10-1": 6}
COEFFICIENT_CODES = {"bray": 0, "sqrt-bray": 1, "chisq": 2, "hellinger": 3, "euclidean": 4}


def core_raw(x, method, transform, coefficient):
    n, p = x.shape
    return core_driver([method, "raw", str(TRANSFORM_CODES[transform]),
                        str(COEFFICIENT_CODES[coefficient])], f"{n} {p}\n{numbers(x)}\n")


def random_counts(n, p, seed):
    """Sparse counts with no empty object: the kind of table the raw road is for."""
    rng = np.random.default_rng(seed)
    x = rng.poisson(0.8, size=(n, p)).astype(float)
    x[np.arange(n), rng.integers(0, p, size=n)] += 1.0
    return x


@pytest.fixture(scope="module")
def dune():
    return read_table("dune.tsv")


@pytest.fixture(scope="module")
def dune_bray():
    return read_table("dune_bray.tsv")
