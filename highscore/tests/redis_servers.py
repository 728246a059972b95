"""Private Redis servers for the tests, campaigns and benchmarks: each runs Debian's redis-server
on a free port of 127.0.0.1 in a folder of its own, with its append-only file synced on every write
(as the store demands), and is stopped by its pid.

    server = RedisServer(folder)                 # a primary
    replica = RedisServer(folder2, replica_of=server.port)
    sentinels = Sentinels(folder3, server.port)  # three sentinels, quorum 2, name "quillory"
"""

import os
import shutil
import signal
import socket
import subprocess
import time

REDIS_SERVER = shutil.which("redis-server") or "/usr/bin/redis-server"
SENTINEL_NAME = "quillory"


def missing():
    """Why no private Redis can run here, or None."""
    if not os.access(REDIS_SERVER, os.X_OK):
        return "redis-server is not installed (tools/install-deps.sh --test installs it)"
    try:
        import redis.asyncio  # noqa: F401
    except ImportError:
        return "the Python redis client is not installed (python3-redis)"
    return None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def ping(port, timeout=0.5):
    """True when a Redis answers PING on the port."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
            s.sendall(b"PING\r\n")
            return s.recv(64).startswith(b"+PONG")
    except OSError:
        return False


def command(port, *words, timeout=2.0):
    """One command over a plain socket; the reply as text, int, None or a list of them."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(b"*%d\r\n" % len(words) + b"".join(b"$%d\r\n%s\r\n" % (len(w), w) for w in
                                                       (str(x).encode() for x in words)))
        return _reply(s.makefile("rb"))


def _reply(f):
    line = f.readline()
    if not line:
        raise OSError("connection closed")
    kind, rest = line[:1], line[1:-2]
    if kind == b"+":
        return rest.decode()
    if kind == b"-":
        raise OSError("redis: " + rest.decode())
    if kind == b":":
        return int(rest)
    if kind == b"$":
        n = int(rest)
        return None if n < 0 else f.read(n + 2)[:-2].decode(errors="replace")
    if kind == b"*":
        n = int(rest)
        return None if n < 0 else [_reply(f) for _ in range(n)]
    raise OSError("redis: unreadable reply %r" % line)


def info(port, section):
    """A section of INFO as a dict."""
    return dict(line.split(":", 1) for line in command(port, "INFO", section).split("\r\n") if ":" in line)


def wait_for_sync(port, seconds=10):
    """Waits until the replica on `port` has taken its primary's copy and follows its stream."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            if info(port, "replication").get("master_link_status") == "up":
                return
        except OSError:
            pass
        if time.monotonic() > deadline:
            raise RuntimeError("the replica on port %d did not sync within %d s" % (port, seconds))
        time.sleep(0.02)


def shards_url(servers):
    """The address of one store spread over these servers, in this order."""
    return "redis://%s/0" % ",".join("127.0.0.1:%d" % s.port for s in servers)


def sentinel_sees(port, replicas, sentinels=3):
    """True when the sentinel on `port` knows the primary, `replicas` replicas and the other
    sentinels."""
    try:
        flat = command(port, "SENTINEL", "MASTER", SENTINEL_NAME)
    except OSError:
        return False
    fields = dict(zip(flat[::2], flat[1::2]))
    return (int(fields.get("num-slaves", 0)) >= replicas
            and int(fields.get("num-other-sentinels", 0)) >= sentinels - 1)


class _Process:
    """A redis-server process on a port of its own, restartable on the same port and folder."""

    ready_seconds = 10

    def __init__(self, folder, port):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.port = port
        self.process = None

    def _config(self):
        raise NotImplementedError

    def _arguments(self):
        return [self.conf]

    def start(self):
        # Written once: a restart keeps what the server (or a sentinel) rewrote in it since.
        self.conf = os.path.join(self.folder, "redis.conf")
        if not os.path.exists(self.conf):
            with open(self.conf, "w") as f:
                f.write(self._config())
        log = open(os.path.join(self.folder, "redis.log"), "ab")
        self.process = subprocess.Popen([REDIS_SERVER] + self._arguments(), cwd=self.folder,
                                        stdout=log, stderr=log, stdin=subprocess.DEVNULL)
        log.close()
        deadline = time.monotonic() + self.ready_seconds
        while not ping(self.port):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.kill()
                raise RuntimeError("redis-server did not start on port %d: %s" % (self.port, self.log_tail()))
            time.sleep(0.01)
        return self

    def log_tail(self, lines=5):
        try:
            with open(os.path.join(self.folder, "redis.log"), errors="replace") as f:
                return " | ".join(f.read().splitlines()[-lines:])
        except OSError:
            return "no log"

    def kill(self):
        """kill -9, as a crash or a power cut of the process would end it."""
        if self.process is not None and self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
        if self.process is not None:
            self.process.wait()
        self.process = None

    def stop(self):
        """SIGTERM, and kill -9 after 3 s (a replica that is still taking its first copy can
        ignore a SIGTERM for seconds; with every write synced, a kill loses nothing)."""
        if self.process is not None and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=3)
            except subprocess.TimeoutExpired:
                pass
        self.kill()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()

    @property
    def running(self):
        return self.process is not None and self.process.poll() is None


class RedisServer(_Process):
    def __init__(self, folder, replica_of=None, port=None, extra=""):
        super().__init__(folder, port or free_port())
        self.replica_of = replica_of
        self.extra = extra
        self.start()

    @property
    def url(self):
        return "redis://127.0.0.1:%d/0" % self.port

    def _config(self):
        lines = [
            "port %d" % self.port,
            "bind 127.0.0.1",
            "dir %s" % self.folder,
            "daemonize no",
            "save \"\"",
            "appendonly yes",
            "appendfsync always",
            "appenddirname aof",
            "repl-diskless-sync-delay 0",  # a replica that asks is served at once
        ]
        if self.replica_of:
            lines.append("replicaof 127.0.0.1 %d" % self.replica_of)
        return "\n".join(lines) + "\n" + self.extra


class Sentinels:
    """Three sentinels on ports of their own watching the primary on `primary_port`, quorum 2, or
    with `names`, each primary of the list `primary_port` under its name."""

    def __init__(self, folder, primary_port, down_after_ms=1000, failover_timeout_ms=5000, count=3, names=None):
        self.names = names or [SENTINEL_NAME]
        primaries = dict(zip(self.names, primary_port if names else [primary_port]))
        self.members = []
        for i in range(count):
            s = _Sentinel(os.path.join(folder, "sentinel-%d" % i), free_port(), primaries,
                          down_after_ms, failover_timeout_ms)
            self.members.append(s.start())

    @property
    def addresses(self):
        return ",".join("127.0.0.1:%d" % s.port for s in self.members)

    def url(self, **options):
        query = "&".join("%s=%s" % item for item in options.items())
        return "sentinel://%s/%s/0%s" % (self.addresses, ",".join(self.names), "?" + query if query else "")

    def agreed_primary_port(self):
        """The primary's port when every sentinel names the same one, else None. Right after a
        failover one sentinel may still name a replica that another failover, of a later epoch,
        has already turned back."""
        ports = set()
        for s in self.members:
            try:
                reply = command(s.port, "SENTINEL", "get-master-addr-by-name", SENTINEL_NAME)
            except OSError:
                return None
            ports.add(int(reply[1]) if reply else None)
        return ports.pop() if len(ports) == 1 else None

    def stop(self):
        for s in self.members:
            s.stop()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()


class _Sentinel(_Process):
    def __init__(self, folder, port, primaries, down_after_ms, failover_timeout_ms):
        super().__init__(folder, port)
        self.primaries = primaries
        self.down_after_ms = down_after_ms
        self.failover_timeout_ms = failover_timeout_ms

    def _arguments(self):
        return [self.conf, "--sentinel"]

    def _config(self):
        lines = ["port %d" % self.port, "bind 127.0.0.1", "dir %s" % self.folder, "daemonize no"]
        for name, port in self.primaries.items():
            lines += [
                "sentinel monitor %s 127.0.0.1 %d 2" % (name, port),
                "sentinel down-after-milliseconds %s %d" % (name, self.down_after_ms),
                "sentinel failover-timeout %s %d" % (name, self.failover_timeout_ms),
                "sentinel parallel-syncs %s 1" % name,
            ]
        return "\n".join(lines) + "\n"
