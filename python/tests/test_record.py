"""The module against the stored record of tests/record (made and checked by
tests/record/make_record.py): every value bit for bit, as the core gives it
to every front end."""
import numpy as np
import pytest

import pcoa
from conftest import ROOT, same_bits

RECORD = ROOT / "tests" / "record" / "record.txt"


def read_record():
    cases, case = {}, None
    for line in RECORD.read_text().splitlines():
        if not line or line.startswith("#"):
            continue
        key, *rest = line.split()
        if key == "case":
            case = cases[rest[0]] = {"input": []}
        elif key == "method":
            case["method"] = rest[0]
        elif key in ("matrix", "raw"):
            case["kind"] = key
        elif key == "input":
            case["input"].append([float(v) for v in rest])
        else:
            case[key] = np.array([float.fromhex(v) for v in rest])
    return cases


CASES = read_record()


# The skewed case is a matrix the module refuses (it is not symmetric).
@pytest.mark.parametrize("name", [n for n in CASES if n != "complex"])
def test_the_module_gives_the_recorded_bits(name):
    c = CASES[name]
    x = np.array(c["input"])
    d = x
    if c["kind"] == "raw":
        d = {"chisq": lambda: pcoa.distances(x, "chisq"),
             "hellinger": lambda: pcoa.distances(x, "hellinger", transform="log10-1"),
             "raw": lambda: pcoa.distances(x, "bray", transform="sqrt")}[name]()
    r = pcoa.pcoa(d, correction=c["method"])
    n = x.shape[0]
    axes = int(c["axes"][0])
    same_bits(r.eigenvalues, c["eigenvalues"])
    same_bits(np.asarray(r.coordinates)[:, :axes],
              np.array([c[f"row{i}"] for i in range(1, n + 1)]).reshape(n, axes))
    same_bits(r.proportion_explained, c["proportion"])
    same_bits(r.cumulative_proportion, c["cumulative"])
    same_bits(r.broken_stick, c["broken_stick"])
    if c["passes"][0] == 2:
        same_bits(r.first_pass.eigenvalues, c["first"])
    constant = -c["lambda"][0] if c["method"] == "lingoes" else c["c2"][0]
    same_bits([r.constant], [constant if c["passes"][0] == 2 else 0.0])
    assert r.complex_warning == bool(c["complex"][0])
    same_bits([r.imaginary], c["imaginary"])
