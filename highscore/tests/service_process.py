"""The highscore service as the campaigns and benchmarks run it: a process of its own on a port of
127.0.0.1, started with a store address, stopped or killed by its pid, restartable on the same
port."""

import os
import re
import signal
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SERVICE = os.path.join(HERE, "..", "highscore.py")
# Debian's interpreter holds Debian's aiohttp and redis client.
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
# The service's rate limits lifted: every client of a campaign or a benchmark is 127.0.0.1.
NO_LIMITS = ("--no-limits",)
LISTENING = re.compile(r"listening on http://127\.0\.0\.1:(\d+)/")


class ServiceProcess:
    def __init__(self, store, port=0, workers=1, extra=(), env=None):
        self.store = store
        self.port = port
        self.workers = workers
        self.extra = list(extra)
        self.env = env
        self.process = None
        self.start()

    def start(self):
        command = [PYTHON, SERVICE, "--store", self.store, "--port", str(self.port)] + self.extra
        if self.workers != 1:
            command += ["--workers", str(self.workers)]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                        stdin=subprocess.DEVNULL, env=self.env, start_new_session=True)
        line = self.process.stdout.readline()  # written once it listens
        m = LISTENING.search(line)
        if not m:
            self.kill()
            raise RuntimeError("the service did not start: %r %r" % (line, self.process.stderr.read()[-2000:]))
        self.port = int(m.group(1))
        self.line = line
        return self

    def kill(self):
        """kill -9 of the service and of any worker processes it started (its session)."""
        if self.process is None:
            return
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()
        self.process = None

    def stop(self, timeout=15):
        """SIGTERM; the exit status (None when it had to be killed)."""
        if self.process is None:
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
