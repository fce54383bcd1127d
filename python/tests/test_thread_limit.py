"""Under a process limit (as in containers) the system refuses threads once
some have started: pcoa.pcoa and pcoa.distances go on with the threads they
are granted, or on the calling thread alone, and give the bits of one
thread."""
import os
import subprocess
import sys

import pytest

SCRIPT = r"""
import sys
import numpy as np
import pcoa

rng = np.random.default_rng(7)
x = rng.poisson(1.2, size=(150, 25)).astype(float)
x[np.arange(150), rng.integers(0, 25, size=150)] += 1.0
threads = int(sys.argv[1])
d = pcoa.distances(x, "bray", threads=threads)
r = pcoa.pcoa(d, correction="cailliez", threads=threads)
sys.stdout.write(d.tobytes().hex() + "\n" + r.coordinates.tobytes().hex() + "\n"
                 + np.asarray(r.eigenvalues).tobytes().hex() + "\n")
"""


def run(threads, tasks=None):
    """The script's output; with tasks, as a user of its own (so that the
    limit counts this interpreter's threads alone) allowed that many
    threads in all, its main thread included."""
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1")
    preexec = None
    if tasks is not None:
        uid = 300000 + os.getpid() % 100000

        def preexec():
            import resource
            os.setgroups([])
            os.setgid(uid)
            os.setuid(uid)
            resource.setrlimit(resource.RLIMIT_NPROC, (tasks, tasks))

    p = subprocess.run([sys.executable, "-c", SCRIPT, str(threads)], capture_output=True,
                       text=True, env=env, preexec_fn=preexec, timeout=300)
    return p


@pytest.mark.skipif(not hasattr(os, "geteuid") or os.geteuid() != 0,
                    reason="a process limit that counts one interpreter's threads alone needs a "
                           "user id of its own, which only root can switch to")
@pytest.mark.parametrize("tasks", [1, 2, 5])
def test_threads_refused_after_some_started_give_the_bits_of_one_thread(tasks):
    expected = run(1)
    assert expected.returncode == 0, expected.stderr
    limited = run(16, tasks)
    assert limited.returncode == 0, limited.stderr
    assert limited.stdout == expected.stdout
