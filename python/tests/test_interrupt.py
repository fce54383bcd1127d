"""Ctrl-C interrupts a long analysis cleanly: SIGINT sent to a Python
process during a 2,000-object Cailliez call raises KeyboardInterrupt soon
after, and the module works again in the same process."""
import os
import signal
import subprocess
import sys
import time

import pytest

SCRIPT = r"""
import time
import numpy as np
import pcoa

rng = np.random.default_rng(1)
x = rng.poisson(0.8, size=(2000, 60)).astype(float)
x[np.arange(2000), rng.integers(0, 60, size=2000)] += 1.0
d = pcoa.distances(x, "bray")
print("ready", flush=True)
try:
    pcoa.pcoa(d, correction="cailliez")
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", time.monotonic(), flush=True)
r = pcoa.pcoa(d[:40, :40], correction="cailliez")
print("again", r.axes, flush=True)
"""


# The analysis looks at the interrupt between its steps: before each pass,
# between the symmetric solver's two stages and before the general solver.
# Early, the signal lands in the first pass (about 2 s of the call's 25 s
# here) and the call ends within a second; late, it lands in the
# preparation of the Cailliez constant's 4,000-order Special matrix, which
# runs to its end (about 10 s here) before the check that follows it.
@pytest.mark.parametrize("delay,latency", [(0.5, 1.5), (6.0, 20.0)])
def test_sigint_interrupts_a_long_call(delay, latency):
    p = subprocess.Popen([sys.executable, "-c", SCRIPT], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True, env=os.environ.copy())
    try:
        assert p.stdout.readline().strip() == "ready"
        time.sleep(delay)
        sent = time.monotonic()
        p.send_signal(signal.SIGINT)
        out, err = p.communicate(timeout=60)
    finally:
        if p.poll() is None:
            p.kill()
    lines = out.split("\n")
    assert p.returncode == 0, err
    assert lines[0].startswith("interrupted"), out
    assert float(lines[0].split()[1]) - sent < latency
    assert lines[1].startswith("again")
