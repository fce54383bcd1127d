"""What the tests written in Python share with the C++ tests: one temporary
folder for a run of tests, under the system's temporary folder ($TMPDIR,
else /tmp), removed unless a test failed; and one runner that starts a
program as a shell would, with what a test asks for instead: standard input
from a text or a file, descriptors closed, resource limits, ignored signals,
a working folder and environment variables."""
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile


class TempRoot:
    """The temporary folder of one run of tests; fresh folders inside it."""

    def __init__(self, prefix="pcoa-test-"):
        self.path = tempfile.mkdtemp(prefix=prefix)

    def folder(self, name="run"):
        """A fresh folder inside the root."""
        return tempfile.mkdtemp(prefix=name + "-", dir=self.path)

    def finish(self, failed):
        """Removes the root, or keeps it and says where when a test failed."""
        if failed:
            print(f"files of the failed tests kept in {self.path}", file=sys.stderr)
        else:
            shutil.rmtree(self.path, ignore_errors=True)


def _child_set_up(closed, limits, ignored):
    # Every signal at its default and none blocked, whatever the test does
    # with them; then what the test asks for.
    def set_up():
        signal.pthread_sigmask(signal.SIG_SETMASK, [])
        for sig in signal.valid_signals():
            if sig not in (signal.SIGKILL, signal.SIGSTOP):
                try:
                    signal.signal(sig, signal.SIG_DFL)
                except (OSError, ValueError):
                    pass
        for sig in ignored:
            signal.signal(sig, signal.SIG_IGN)
        for which, value in limits:
            resource.setrlimit(which, (value, value))
        for fd in closed:
            os.close(fd)
    return set_up


def _popen_arguments(cwd, env, unset, closed, limits, ignored):
    environment = dict(os.environ)
    environment.update(env or {})
    for name in unset:
        environment.pop(name, None)
    return dict(cwd=cwd, env=environment, preexec_fn=_child_set_up(closed, limits, ignored))


def run_program(argv, *, input=None, input_file=None, cwd=None, env=None, unset=(), closed=(),
        limits=(), ignored=(), timeout=None, check=False, text=True):
    """Runs argv to its end, its output and error streams captured.

    input is the text on standard input, else input_file is read, else
    /dev/null; closed lists descriptors closed before the program starts,
    limits (resource, value) pairs, ignored the signals it starts with
    ignored.  Returns subprocess.CompletedProcess (a negative returncode
    is the signal that ended the program)."""
    stdin = subprocess.DEVNULL
    handle = None
    if input is None and input_file is not None:
        handle = stdin = open(input_file, "rb")
    try:
        return subprocess.run(
            [str(a) for a in argv], input=input, stdin=None if input is not None else stdin,
            capture_output=True, text=text, timeout=timeout, check=check,
            **_popen_arguments(cwd, env, unset, closed, limits, ignored))
    finally:
        if handle is not None:
            handle.close()


def start_program(argv, *, cwd=None, env=None, unset=(), closed=(), limits=(), ignored=(), text=True):
    """Starts argv with its standard streams on pipes the test reads and
    writes; returns the subprocess.Popen."""
    return subprocess.Popen(
        [str(a) for a in argv], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
        stderr=subprocess.PIPE, text=text,
        **_popen_arguments(cwd, env, unset, closed, limits, ignored))
