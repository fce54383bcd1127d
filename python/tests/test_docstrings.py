"""The examples of the docstrings run and show what they say."""
import doctest

import numpy as np
import pytest

import pcoa
from pcoa import _analysis


def run_examples(obj, name):
    finder = doctest.DocTestFinder(recurse=False)
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    tests = finder.find(obj, name, globs={"np": np, "pcoa": pcoa})
    assert tests and tests[0].examples, f"{name} has no example"
    for t in tests:
        runner.run(t)
    assert runner.failures == 0


@pytest.mark.parametrize("obj,name", [(pcoa, "pcoa"), (pcoa.pcoa, "pcoa.pcoa"),
                                      (pcoa.distances, "pcoa.distances")])
def test_examples(obj, name):
    run_examples(obj, name)


def test_to_skbio_example():
    pytest.importorskip("skbio", reason="scikit-bio is not installed")
    run_examples(_analysis.Result.to_skbio, "Result.to_skbio")
