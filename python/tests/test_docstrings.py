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


def test_help_lists_every_field_of_the_result():
    import pydoc

    d = np.array([[0, 1, 4], [1, 0, 1], [4, 1, 0]], dtype=float)
    fields = [k for k in vars(pcoa.pcoa(d, correction="cailliez")) if not k.startswith("_")]
    assert "coordinates" in fields and "first_pass" in fields
    for text in (pydoc.render_doc(pcoa.pcoa, renderer=pydoc.plaintext),
                 pydoc.render_doc(pcoa.Result, renderer=pydoc.plaintext)):
        lines = [line.strip().lstrip("|").strip() for line in text.splitlines()]
        # Each field at the start of a line of the list, with its meaning.
        missing = [f for f in fields
                   if not any(line.startswith(f + " ") and len(line) > len(f) + 5
                              for line in lines)]
        assert missing == []
