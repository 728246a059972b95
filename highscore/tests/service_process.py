"""The highscore service as the campaigns and benchmarks run it: a process (with its workers) in a
session of its own on a port of 127.0.0.1, started with a store address, stopped or killed by its
pid, restartable on the same port."""

import os
import signal
import subprocess
import sys

from running import LINE, SERVICE_DIR, ServerProcess

# The service's rate limits lifted: every client of a campaign or a benchmark is 127.0.0.1.
NO_LIMITS = ("--no-limits",)


class ServiceProcess:
    def __init__(self, store, port=0, workers=1, extra=()):
        self.store = store
        self.port = port
        self.workers = workers
        self.extra = list(extra)
        self.server = None
        self.start()

    @property
    def process(self):
        return None if self.server is None else self.server.process

    @property
    def line(self):
        return self.server.line

    def start(self):
        command = [sys.executable, os.path.join(SERVICE_DIR, "highscore.py"), "--store", self.store,
                   "--port", str(self.port)] + self.extra
        if self.workers != 1:
            command += ["--workers", str(self.workers)]
        self.server = ServerProcess(command, dict(os.environ), LINE, start_new_session=True,
                                    stdin=subprocess.DEVNULL)
        self.port = self.server.port
        return self

    def kill(self):
        """kill -9 of the service and of any worker processes it started (its session)."""
        if self.server is None:
            return
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.process.wait()
        self.server.process.stdout.close()
        self.server.stderr.close()
        self.server = None

    def stop(self, timeout=15):
        """SIGTERM; the exit status (None when it had to be killed)."""
        if self.server is None:
            return None
        self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            status = None
        self.kill()
        return status

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()
