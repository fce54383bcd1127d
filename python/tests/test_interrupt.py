"""The analysis runs without the interpreter's lock.  Ctrl-C interrupts a
long analysis cleanly: SIGINT sent to a Python process during a 2,000-object
Lingoes or Cailliez call raises KeyboardInterrupt at the analysis's next
check, and the module works again in the same process."""
import os
import signal
import sys
import time

import pytest

from conftest import start_program

SCRIPT = r"""
import sys
import time
import numpy as np
import pcoa

rng = np.random.default_rng(1)
x = rng.poisson(0.8, size=(2000, 60)).astype(float)
x[np.arange(2000), rng.integers(0, 60, size=2000)] += 1.0
d = pcoa.distances(x, "bray")
print("ready", flush=True)
try:
    pcoa.pcoa(d, correction=sys.argv[1], solver="dense")
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", time.monotonic(), flush=True)
r = pcoa.pcoa(d[:40, :40], correction="cailliez")
print("again", r.axes, flush=True)
"""

# Under the sanitizers every step takes several times as long.
SLOWER = 5.0 if os.environ.get("PCOA_SANITIZED") == "1" else 1.0


# The analysis looks at the interrupt between its steps: before each pass,
# between the symmetric solver's two stages and before the general solver.
# A Lingoes call (about 4 s here) is made of steps of a second or less, and
# ends within about one of them.  A Cailliez call (about 29 s) spends some
# 10 s in the preparation of its 4,000-order Special matrix and as long in
# the general solver, each without a check: a signal in the first of them
# ends the call at the check before the second, well before its end.
@pytest.mark.parametrize("correction,delay,latency", [("lingoes", 1.0, 3.0),
                                                      ("cailliez", 6.0, 20.0)])
def test_sigint_interrupts_a_long_call(correction, delay, latency):
    assert interrupted_after(SCRIPT, correction, delay, latency)[1].startswith("again")


def interrupted_after(script, argument, delay, latency):
    """SIGINT to a Python process delay seconds after it says ready; the
    call it makes must end interrupted within latency seconds of the signal.
    Its lines of output."""
    p = start_program([sys.executable, "-c", script, argument])
    try:
        assert p.stdout.readline().strip() == "ready"
        time.sleep(delay)
        sent = time.monotonic()
        p.send_signal(signal.SIGINT)
        out, err = p.communicate(timeout=120 * SLOWER)
    finally:
        if p.poll() is None:
            p.kill()
    lines = out.split("\n")
    assert p.returncode == 0, err
    assert lines[0].startswith("interrupted"), out
    assert float(lines[0].split()[1]) - sent < latency * SLOWER
    return lines


def test_calls_from_several_threads_at_once_give_the_bits_of_one_call():
    # The analysis runs without the interpreter's lock, each call in its own
    # work arrays: calls side by side neither wait for nor disturb one another.
    import threading

    import numpy as np

    import pcoa
    from conftest import random_counts, same_bits

    d = pcoa.distances(random_counts(300, 40, 9), "bray")
    expected = pcoa.pcoa(d, correction="cailliez")
    results = [None] * 4
    errors = []

    def work(k):
        try:
            results[k] = pcoa.pcoa(d, correction="cailliez")
        except BaseException as e:  # reported below, in the test's thread
            errors.append(e)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    for r in results:
        same_bits(r.eigenvalues, expected.eigenvalues)
        same_bits(r.coordinates, expected.coordinates)
        assert np.float64(r.constant).tobytes() == np.float64(expected.constant).tobytes()


def test_python_code_runs_while_an_analysis_does():
    import threading

    import pcoa
    from conftest import random_counts

    d = pcoa.distances(random_counts(900, 40, 12), "bray")
    t = threading.Thread(target=pcoa.pcoa, args=(d, "cailliez"))
    ticks = [time.perf_counter()]
    t.start()
    while t.is_alive():
        time.sleep(0.005)
        ticks.append(time.perf_counter())
    t.join()
    # The call takes about a second; with the lock held the loop would
    # stand still for most of it.
    assert ticks[-1] - ticks[0] > 0.5
    assert max(b - a for a, b in zip(ticks, ticks[1:])) < 0.25


DISTANCES = r"""
import sys
import time
import numpy as np
import pcoa

x = np.random.default_rng(2).poisson(1.0, size=(6000, 300)).astype(float)
print("ready", flush=True)
try:
    pcoa.distances(x, "bray", threads=int(sys.argv[1]))
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", time.monotonic(), flush=True)
print("again", pcoa.distances(x[:5], "bray").shape[0], flush=True)
"""


# The pairs of a 6,000-object table (some 10 s on one thread) look at the
# interrupt before each row of pairs: a row takes milliseconds.
@pytest.mark.parametrize("threads", [1, 3])
def test_sigint_interrupts_the_distances_of_a_large_table(threads):
    assert interrupted_after(DISTANCES, str(threads), 1.0, 1.0)[1] == "again 5"
