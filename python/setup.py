"""Builds the Python module pcoa from the analysis core's sources, with the
flags the core is built with everywhere (no contraction of a*b+c, no
value-changing optimisation), so that it computes the same bits.

    pip install --no-build-isolation ./python
"""
import glob
import os

from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup

here = os.path.dirname(os.path.abspath(__file__))
src = os.path.relpath(os.path.join(here, "..", "src"), here)
core = sorted(s for part in ("core", "data", "ordination", "eigen", "shared")
              for s in glob.glob(os.path.join(src, part, "*.cpp")))
if not core:
    raise SystemExit("the analysis core's sources (../src) are missing: install from a "
                     "checkout of the whole project")

extension = Pybind11Extension(
    "pcoa._core",
    [os.path.join("src", "core_module.cpp")] + core,
    include_dirs=[src],
    cxx_std=20,
    extra_compile_args=["-O2", "-ffp-contract=off", "-fno-fast-math", "-Wall", "-Wextra"],
)

setup(
    name="pcoa",
    version="1.0",
    description="Principal coordinate analysis with the Lingoes and Cailliez corrections",
    packages=["pcoa"],
    ext_modules=[extension],
    cmdclass={"build_ext": build_ext},
    python_requires=">=3.9",
    install_requires=["numpy"],
)
