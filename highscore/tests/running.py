"""Runs the highscore service for a test: a real process on a free port of 127.0.0.1, spoken to
over HTTP, stopped by its pid."""

import http.client
import json
import os
import re
import resource
import signal
import subprocess
import sys
import tempfile

SERVICE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, SERVICE_DIR)

from store import player_tag  # noqa: E402

GAME_ID = "4417209935261803"
ROW = re.compile(r'<tr( class="me")?><td>(\d+)</td><td>([^<]*)</td><td class="score">([\d,]+)</td></tr>')


def body(device="abc", score=1200, **fields):
    """The game's submit body; keyword arguments replace fields by name (None leaves one out)."""
    values = {"Di": device, "Gi": GAME_ID, "Gv": "16", "Gr": "1", "Dt": "0", "S": str(score), "P": ""}
    values.update(fields)
    return "&".join("%s=%s" % (k, v) for k, v in values.items() if v is not None).encode()


LINE = re.compile(r"highscore: listening on http://127\.0\.0\.1:(\d+)/hscore4, (\d+) players? in (.+)\n")


class ServerProcess:
    """A server run as a child process whose first line names its address: `command` is its
    command line, `env` its environment, `max_files` lowers its descriptor limit. Its standard
    error goes to a temporary file (`errors()` reads it); `match` is the first line matched."""

    def __init__(self, command, env, line_pattern, max_files=None, **popen):
        self.stderr = tempfile.TemporaryFile()

        def limit():
            if max_files:
                resource.setrlimit(resource.RLIMIT_NOFILE, (max_files, max_files))

        self.process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=self.stderr, text=True,
                                        preexec_fn=limit, **popen)
        self.line = self.process.stdout.readline()
        self.match = line_pattern.fullmatch(self.line)
        if not self.match:
            self.process.kill()
            self.process.wait()
            raise AssertionError("%s did not start: %r %r" % (command[1], self.line, self.errors()))
        self.port = int(self.match.group(1))

    def errors(self):
        self.stderr.seek(0)
        return self.stderr.read().decode(errors="replace")

    def stop(self, sig=signal.SIGTERM):
        """Stops the server by its pid; its exit status."""
        self.process.send_signal(sig)
        try:
            return self.process.wait(timeout=10)
        finally:
            self.process.stdout.close()
            self.stderr.close()


class Service(ServerProcess):
    """One run of the service; `env` replaces the environment's data-folder variables, `args` are
    added to its command line."""

    def __init__(self, env, args=(), max_files=None):
        full = {k: v for k, v in os.environ.items() if k not in ("QUILLORY_DATA_DIR", "XDG_DATA_HOME", "HOME")}
        full.update(env)
        super().__init__([sys.executable, os.path.join(SERVICE_DIR, "highscore.py"), "--port", "0"] + list(args),
                         full, LINE, max_files)
        self.players, self.db = int(self.match.group(2)), self.match.group(3)

    def request(self, method, path, data=None, connection=None):
        """(status, headers, body bytes)."""
        c = connection or http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            c.request(method, path, body=data)
            r = c.getresponse()
            return r.status, {k.lower(): v for k, v in r.getheaders()}, r.read()
        finally:
            if connection is None:
                c.close()

    def submit(self, data, connection=None):
        return self.request("POST", "/hscore4", data, connection)

    def submit_ok(self, device, score):
        status, _, reply = self.submit(body(device, score))
        assert status == 200, (status, reply)
        return json.loads(reply)

    def page(self, device=None, query=None):
        """The page of best scores, as the player with this device sees it from their link (or
        with the query given)."""
        if device is not None:
            query = "p=" + player_tag(device)
        status, headers, text = self.request("GET", "/scores" + ("?" + query if query is not None else ""))
        assert status == 200 and headers["content-type"].startswith("text/html"), (status, headers)
        return text.decode()


