"""The service as the child of another program (make play's wrapper, the page server)."""

import ctypes
import signal
import subprocess

PR_SET_PDEATHSIG = 1


def end_with_parent():
    """Called in the child before it runs the service: the kernel sends it a SIGTERM should its
    parent end without stopping it (a kill -9, a crash), so that no orphaned service holds the
    store's lock and the port. Nothing where the kernel has no such request (not Linux)."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    except (OSError, AttributeError):
        pass


def stop(service, seconds=10):
    """Stops a service started as a child: SIGTERM (it stops within a second), a kill when it has
    not ended after `seconds`."""
    service.send_signal(signal.SIGTERM)
    try:
        service.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        service.kill()
        service.wait()
