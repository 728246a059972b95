#!/usr/bin/env python3
"""The highscore service under attack, as one table: each row an attack run against a fresh
service on 127.0.0.1 (from a process of its own, bounded in time and count), and what the service
must still do while it runs: answer /ping within 100 ms, keep its memory bounded, drop the
attacker's connections, keep its log short, keep the attacker within the limits."""

import multiprocessing
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from running import ROW, SERVICE_DIR, ServerProcess, Service, body  # noqa: E402

SERVE = os.path.join(SERVICE_DIR, "..", "tools", "web", "serve.py")
PING_MS = 100
H = b"Host: a\r\n"
HEAD = b"GET /scores HTTP/1.1\r\nHost: a\r\n\r\n"


def rss_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def open_sockets(pid):
    n = 0
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            if os.readlink("/proc/%d/fd/%s" % (pid, fd)).startswith("socket:"):
                n += 1
        except OSError:
            pass
    return n


def connections_held(port):
    """The established connections whose server end is on this port of 127.0.0.1."""
    n = 0
    with open("/proc/net/tcp") as f:
        for line in f.readlines()[1:]:
            local, _, state = line.split()[1:4]
            if state == "01" and int(local.split(":")[1], 16) == port:
                n += 1
    return n


class Probe(threading.Thread):
    """Pings the service on a fresh connection every 50 ms (from 127.0.0.2, another address than
    the attacker's) and samples its memory, until stopped."""

    def __init__(self, port, pid, path=b"/ping", ending=b"ok"):
        super().__init__(daemon=True)
        self.port, self.pid, self.path, self.ending = port, pid, path, ending
        self.latencies = []
        self.failures = []
        self.peak_mib = 0.0
        self.peak_sockets = 0
        self.halt = threading.Event()

    def run(self):
        while not self.halt.is_set():
            t = time.monotonic()
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=2,
                                              source_address=("127.0.0.2", 0)) as s:
                    s.sendall(b"GET %s HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n" % self.path)
                    reply = b""
                    while True:
                        chunk = s.recv(4096)
                        if not chunk:
                            break
                        reply += chunk
                if not reply.startswith(b"HTTP/1.1 200") or not reply.endswith(self.ending):
                    self.failures.append(reply[:80])
            except OSError as e:
                self.failures.append(repr(e))
            self.latencies.append((time.monotonic() - t) * 1000)
            self.peak_mib = max(self.peak_mib, rss_mib(self.pid))
            self.peak_sockets = max(self.peak_sockets, open_sockets(self.pid))
            self.halt.wait(0.05)


# The attacks. Each runs in a process of its own for at most `seconds`, on 127.0.0.1, and puts
# what it saw into `out` (a dict).

def pipeline_and_read(port, seconds, out):
    """One connection pipelines 20,000 GET /scores and reads the replies."""
    s = socket.create_connection(("127.0.0.1", port))
    s.setblocking(False)
    data = memoryview(HEAD * 20000)
    got = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            if data:
                data = data[s.send(data):]
        except BlockingIOError:
            pass
        try:
            chunk = s.recv(1 << 16)
            if not chunk:
                break
            got += chunk.count(b"HTTP/1.1 200")
        except BlockingIOError:
            time.sleep(0.001)
    out["replies"] = got


def pipeline_never_read(port, seconds, out, connections=20, request=HEAD):
    """20 connections pipeline 20,000 requests each and never read a reply; the sockets stay open
    until the end."""
    socks = []
    for _ in range(connections):
        s = socket.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)  # before connecting: a small window
        s.connect(("127.0.0.1", port))
        s.setblocking(False)
        socks.append([s, memoryview(request * 20000)])
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for entry in socks:
            try:
                if entry[1]:
                    entry[1] = entry[1][entry[0].send(entry[1]):]
            except (BlockingIOError, OSError):
                pass
        time.sleep(0.01)
    out["sent"] = sum(20000 * len(request) - len(e[1]) for e in socks)


def pipeline_never_read_files(port, seconds, out):
    pipeline_never_read(port, seconds, out, request=b"GET /quillory.wasm HTTP/1.1\r\nHost: a\r\n\r\n")


def reconnecting_crowd(port, seconds, out, crowd=1100):
    """1,100 connections held open, each opened again as soon as the service drops it."""
    import selectors
    sel = selectors.DefaultSelector()
    opened = 0

    def connect():
        nonlocal opened
        s = socket.socket()
        s.setblocking(False)
        try:
            s.connect_ex(("127.0.0.1", port))
            sel.register(s, selectors.EVENT_READ)
            opened += 1
        except OSError:
            s.close()

    for _ in range(crowd):
        connect()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for key, _ in sel.select(0.05):
            try:
                gone = not key.fileobj.recv(4096)
            except OSError:
                gone = True
            if gone:
                sel.unregister(key.fileobj)
                key.fileobj.close()
                connect()
    out["opened"] = opened


def slow_headers(port, seconds, out, connections=200):
    """200 connections send a request head one byte a second and never finish it."""
    socks = [socket.create_connection(("127.0.0.1", port)) for _ in range(connections)]
    for s in socks:
        s.send(b"GET /scores HTTP/1.1\r\nX-Slow: ")
    end = time.monotonic() + seconds
    dropped = 0
    while time.monotonic() < end:
        for s in socks:
            try:
                s.send(b"a")
            except OSError:
                pass
        time.sleep(1.0)
    for s in socks:
        s.setblocking(False)
        try:
            if s.recv(100) == b"":
                dropped += 1
        except BlockingIOError:
            pass
        except OSError:
            dropped += 1
    out["dropped"] = dropped


def keep_asking(port, seconds, connections, ask):
    """Keep-alive connections asking as fast as replies come, for `seconds`: ask(connection, i)
    sends the i-th request of all and reads its reply."""
    import http.client
    count = [0]
    end = time.monotonic() + seconds

    def worker():
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
        while time.monotonic() < end:
            count[0] += 1
            ask(c, count[0])
        c.close()

    threads = [threading.Thread(target=worker) for _ in range(connections)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def submits_over(port, seconds, make_body, connections=4):
    """(status counts, 600 texts seen) for keep-alive connections posting make_body(i)."""
    statuses, texts = {}, set()

    def ask(c, i):
        c.request("POST", "/hscore4", body=make_body(i))
        r = c.getresponse()
        data = r.read()
        statuses[r.status] = statuses.get(r.status, 0) + 1
        if r.status == 600:
            texts.add(data.decode())

    keep_asking(port, seconds, connections, ask)
    return statuses, texts


def new_player_flood(port, seconds, out):
    """One address creates new players as fast as it can."""
    statuses, texts = submits_over(port, seconds, lambda i: body("flood-%d-%d" % (os.getpid(), i), i))
    out.update(statuses=statuses, texts=sorted(texts))


def one_device_again_and_again(port, seconds, out):
    """One device submits again and again."""
    statuses, texts = submits_over(port, seconds, lambda i: body("same-device", i), connections=1)
    out.update(statuses=statuses, texts=sorted(texts))


def board_flood(port, seconds, out):
    """Eight keep-alive connections ask for the page of best scores as fast as it comes."""
    pages = []

    def ask(c, i):
        c.request("GET", "/scores")
        r = c.getresponse()
        r.read()
        pages.append(r.status == 200)

    keep_asking(port, seconds, 8, ask)
    out["pages"] = sum(pages)


def huge_bodies(port, seconds, out):
    """Submits that announce 100 MB, and chunked ones that never end, again and again."""
    replies = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for head in (b"POST /hscore4 HTTP/1.1\r\nHost: a\r\nContent-Length: 100000000\r\n\r\n",
                     b"POST /hscore4 HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n"):
            with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
                s.sendall(head)
                try:
                    for _ in range(64):
                        s.sendall(b"4000\r\n" + b"x" * 0x4000 + b"\r\n" if b"chunked" in head else b"x" * 0x4000)
                except OSError:
                    pass
                reply = b""
                try:
                    while True:
                        chunk = s.recv(4096)
                        if not chunk:
                            break
                        reply += chunk
                except OSError:
                    pass
                replies.append(reply.split(b"\r\n", 1)[0] + b" | " + reply.rsplit(b"\r\n\r\n", 1)[-1])
    out["replies"] = sorted(set(replies))


def run_attack(attack, port, seconds, results):
    out = {}
    attack(port, seconds, out)
    results.put(out)


ATTACKS = [
    # name, attack, seconds, service options, what must hold afterwards (see check())
    ("one connection pipelines 20,000 page requests and reads them", pipeline_and_read, 3, {},
     {"grows_mib": 40}),
    ("20 connections pipeline 20,000 requests each and never read", pipeline_never_read, 9, {},
     {"grows_mib": 60, "dropped": True}),
    ("1,100 reconnecting connections with 1,024 descriptors", reconnecting_crowd, 4, {"max_files": 1024},
     {"grows_mib": 60, "log_bytes": 4000}),
    ("200 connections send a request head a byte a second", slow_headers, 13, {},
     {"grows_mib": 30, "dropped": True, "out": lambda o: o["dropped"] == 200}),
    ("one address creates new players as fast as it can", new_player_flood, 3, {},
     {"grows_mib": 40, "out": lambda o: o["statuses"].get(200, 0) <= 200 + 2 * 3 + 2
      and o["statuses"].get(600, 0) > 0 and set(o["statuses"]) <= {200, 600}
      and all("\n" not in t for t in o["texts"])}),
    ("one device submits again and again", one_device_again_and_again, 2, {},
     {"out": lambda o: o["statuses"].get(200, 0) <= 10 + 2 + 1 and o["statuses"].get(600, 0) > 0
      and "Highscore: too many submits for this player; try again in a minute." in o["texts"]}),
    ("eight connections ask for the page as fast as it comes", board_flood, 3, {},
     {"grows_mib": 30, "out": lambda o: o["pages"] > 100}),
    ("submits of 100 MB and chunked submits that never end", huge_bodies, 2, {},
     {"grows_mib": 30, "out": lambda o: o["replies"] == [
         b"HTTP/1.1 600 Rejected | Highscore: the request is too long."]}),
]


class AttackTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="quillory-highscore-attack-")
        self.addCleanup(self.folder.cleanup)

    def test_the_service_holds_under_each_attack(self):
        only = os.environ.get("QUILLORY_ATTACK", "")  # a part of a row's name: that row alone
        for name, attack, seconds, options, must in ATTACKS:
            if only not in name:
                continue
            with self.subTest(name):
                self.check(attack, seconds, options, must)

    def check(self, attack, seconds, options, must, server=None):
        folder = tempfile.mkdtemp(dir=self.folder.name)
        s = (server or Service)({"QUILLORY_DATA_DIR": folder}, max_files=options.get("max_files"))
        try:
            time.sleep(0.2)
            before_mib = rss_mib(s.process.pid)
            held_before = connections_held(s.port)
            probe = Probe(s.port, s.process.pid, *getattr(s, "probe", ()))
            results = multiprocessing.SimpleQueue()
            attacker = multiprocessing.Process(target=run_attack, args=(attack, s.port, seconds, results))
            attacker.start()
            time.sleep(0.3)  # the attack under way
            probe.start()
            held = None
            if must.get("dropped"):
                # While the attacker still holds its sockets, the service must have let go of them.
                time.sleep(seconds - 1.0)
                held = connections_held(s.port) - held_before
            attacker.join(seconds + 30)
            result = results.get() if attacker.exitcode == 0 else {}
            probe.halt.set()
            probe.join()
            self.assertEqual(attacker.exitcode, 0, "the attack itself failed")
            if held is not None:
                self.assertLessEqual(held, 1, "the attacker's connections still held")
            self.assertEqual(probe.failures, [], s.errors()[-1000:])
            self.assertGreater(len(probe.latencies), 5)
            self.assertLess(max(probe.latencies), PING_MS, "slowest /ping, ms (of %d)" % len(probe.latencies))
            if "grows_mib" in must:
                self.assertLess(probe.peak_mib - before_mib, must["grows_mib"], "memory grew, MiB")
            if "log_bytes" in must:
                self.assertLess(len(s.errors()), must["log_bytes"], s.errors()[-400:])
            if "out" in must:
                self.assertTrue(must["out"](result), result)
            self.assertEqual(s.process.poll(), None, "the service ended")
            print("  %.0f ms slowest /ping of %d, %+.0f MiB, at most %d sockets, %s" % (
                max(probe.latencies), len(probe.latencies), probe.peak_mib - before_mib, probe.peak_sockets,
                {k: v for k, v in result.items() if k != "texts"}), file=sys.stderr)
        finally:
            if s.process.poll() is None:
                s.stop(signal.SIGKILL)


class PageServer(ServerProcess):
    """tools/web/serve.py over a small site folder of its own, beside the service; probed with a
    file of its own."""
    probe = (b"/index.html", b"</title>")

    def __init__(self, env, max_files=None):
        self.site = tempfile.mkdtemp(dir=env["QUILLORY_DATA_DIR"])
        for name, data in (("index.html", b"<!doctype html><title>q</title>"), ("quillory.wasm", b"\0asm\1\0\0\0"),
                           ("manifest.webmanifest", b'{"name": "Quillory"}')):
            with open(os.path.join(self.site, name), "wb") as f:
                f.write(data)
        super().__init__([sys.executable, SERVE, "--site", self.site, "--port", "0", "--db",
                          os.path.join(self.site, "h.db")], None, SITE_LINE, max_files, start_new_session=True)


SITE_LINE = re.compile(r"Quillory: open http://127\.0\.0\.1:(\d+)/ in a browser\n")


PAGE_SERVER_ATTACKS = [
    ("1,100 reconnecting connections with 1,024 descriptors", reconnecting_crowd, 4, {"max_files": 1024},
     {"grows_mib": 60, "log_bytes": 4000}),
    ("200 connections send a request head a byte a second", slow_headers, 13, {},
     {"grows_mib": 30, "dropped": True, "out": lambda o: o["dropped"] == 200}),
    ("20 connections pipeline 20,000 file requests each and never read", pipeline_never_read_files, 9, {},
     {"grows_mib": 60, "dropped": True}),
]

SITE_REQUESTS = [
    # what is sent, the status line's start, whether the connection must end, what the body must be
    ("%00 in the path", b"GET /%00 HTTP/1.1\r\n" + H + b"\r\n", b"HTTP/1.1 400", False, None),
    ("a path out of the folder", b"GET /../../etc/passwd HTTP/1.1\r\n" + H + b"\r\n", b"HTTP/1.1 404", False, None),
    ("an encoded path out of the folder", b"GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\n" + H + b"\r\n",
     b"HTTP/1.1 404", False, None),
    ("a bad Content-Length", b"POST /hscore4 HTTP/1.1\r\n" + H + b"Content-Length: 1x\r\n\r\n", b"HTTP/1.0 400", True,
     None),
    ("Content-Length beside Transfer-Encoding",
     b"POST /hscore4 HTTP/1.1\r\n" + H + b"Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
     b"HTTP/1.0 400", True, None),
    ("a request smuggled in a GET's body: one reply, for the GET",
     b"GET /index.html HTTP/1.1\r\n" + H + b"Content-Length: 38\r\nConnection: close\r\n\r\n"
     b"GET /quillory.wasm HTTP/1.1\r\nHost: a\r\n\r\n", b"HTTP/1.1 200", True, b"<!doctype html><title>q</title>"),
    ("a submit through the page server", b"POST /hscore4 HTTP/1.1\r\n" + H + b"Connection: close\r\nContent-Length: %d\r\n\r\n"
     % len(body("page", 5)) + body("page", 5), b"HTTP/1.1 200", True, None),
    ("a malformed submit through the page server: its 600 and one line",
     b"POST /hscore4 HTTP/1.1\r\n" + H + b"Connection: close\r\nContent-Length: 3\r\n\r\nS=1", b"HTTP/1.1 600",
     True, b"Highscore: the request lacks Di."),
    ("HEAD of the page: no body", b"HEAD /index.html HTTP/1.1\r\n" + H + b"Connection: close\r\n\r\n",
     b"HTTP/1.1 200", True, b""),
    ("NUL inside a header value", b"GET / HTTP/1.1\r\n" + H + b"X-A: a\x00b\r\n\r\n", b"HTTP/1.0 400", True, None),
]


def exchange(port, data, wait=1.0):
    """(reply bytes, whether the service closed the connection, seconds) for raw request bytes."""
    t = time.monotonic()
    with socket.create_connection(("127.0.0.1", port), timeout=wait) as s:
        s.sendall(data)
        reply, closed = b"", False
        try:
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    closed = True
                    break
                reply += chunk
        except socket.timeout:
            pass
        except ConnectionResetError:
            closed = True
    return reply, closed, time.monotonic() - t


REQUESTS = [
    # what is sent, the status line's start, whether the connection must end, what the body must be
    ("NUL inside a header value", b"GET /ping HTTP/1.1\r\n" + H + b"X-A: a\x00b\r\n\r\n", b"HTTP/1.0 400", True, None),
    ("CR inside a header value", b"GET /ping HTTP/1.1\r\n" + H + b"X-A: a\rb\r\n\r\n", b"HTTP/1.0 400", True, None),
    ("LF inside a header value", b"GET /ping HTTP/1.1\r\n" + H + b"X-A: a\nb\r\n\r\n", b"HTTP/1.0 400", True, None),
    ("a method of any bytes", b"G\x01T /ping HTTP/1.1\r\n" + H + b"\r\n", b"HTTP/1.0 400", True, None),
    ("a method of high bytes", b"\xff\xfe /ping HTTP/1.1\r\n" + H + b"\r\n", b"HTTP/1.0 400", True, None),
    ("a space before a header's colon", b"GET /ping HTTP/1.1\r\nHost : a\r\n\r\n", b"HTTP/1.1 400", True, None),
    ("HTTP/2.0 in plain text", b"GET /ping HTTP/2.0\r\n" + H + b"\r\n", b"HTTP/2.0 400", True, None),
    ("Content-Length beside Transfer-Encoding",
     b"POST /hscore4 HTTP/1.1\r\n" + H + b"Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
     b"HTTP/1.0 400", True, None),
    ("Content-Length twice", b"POST /ping HTTP/1.1\r\n" + H + b"Content-Length: 1\r\nContent-Length: 2\r\n\r\nab",
     b"HTTP/1.0 400", True, None),
    ("a negative Content-Length", b"POST /ping HTTP/1.1\r\n" + H + b"Content-Length: -1\r\n\r\n", b"HTTP/1.0 400",
     True, None),
    ("lines ended by LF alone: answered at once", b"GET /ping HTTP/1.1\nHost: a\nConnection: close\n\n",
     b"HTTP/1.1 200", True, b"ok"),
    ("HEAD of the page: no body", b"HEAD /scores HTTP/1.1\r\n" + H + b"Connection: close\r\n\r\n", b"HTTP/1.1 200",
     True, b""),
    ("HEAD of /ping: no body", b"HEAD /ping HTTP/1.1\r\n" + H + b"Connection: close\r\n\r\n", b"HTTP/1.1 200",
     True, b""),
    ("a GET of the submit address", b"GET /hscore4 HTTP/1.1\r\n" + H + b"Connection: close\r\n\r\n",
     b"HTTP/1.1 405", True, None),
    ("a chunked submit that came whole", b"POST /hscore4 HTTP/1.1\r\n" + H + b"Transfer-Encoding: chunked\r\n"
     b"Connection: close\r\n\r\n%x\r\n%s\r\n0\r\n\r\n" % (len(body("chunked", 5)), body("chunked", 5)),
     b"HTTP/1.1 200", True, None),
    ("a chunked submit longer than a submit can be, come whole: 600 and the connection ends",
     b"POST /hscore4 HTTP/1.1\r\n" + H + b"Transfer-Encoding: chunked\r\n\r\n800\r\n" + b"x" * 0x800
     + b"\r\n0\r\n\r\n", b"HTTP/1.1 600", True, b"Highscore: the request is too long."),
]


class RequestTest(unittest.TestCase):
    """What a proxy in front would refuse is refused, at once; and a stop, a second service, a
    kill and a leaked link do no harm."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="quillory-highscore-attack-")
        self.addCleanup(self.folder.cleanup)
        self.services = []

    def tearDown(self):
        for s in self.services:
            if s.process.poll() is None:
                s.stop(signal.SIGKILL)

    def start(self, *args):
        s = Service({"QUILLORY_DATA_DIR": self.folder.name}, args=args)
        self.services.append(s)
        return s

    def test_requests_a_proxy_would_refuse_are_refused_at_once(self):
        s = self.start()
        for name, data, status, closes, content in REQUESTS:
            with self.subTest(name):
                reply, closed, seconds = exchange(s.port, data)
                self.assertTrue(reply.startswith(status), reply[:200])
                self.assertEqual(closed, closes)
                self.assertLess(seconds, 0.9)
                head, _, rest = reply.partition(b"\r\n\r\n")
                if content is not None:
                    self.assertEqual(rest, content)
                self.assertIn(b"X-Content-Type-Options: nosniff", head)
        self.assertEqual(exchange(s.port, b"GET /ping HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n")[0][-2:],
                         b"ok")

    def test_a_stop_ends_every_connection_within_a_second(self):
        s = self.start()
        socks = []
        for _ in range(5):  # clients that pipeline and never read
            c = socket.create_connection(("127.0.0.1", s.port))
            c.setblocking(False)
            try:
                for _ in range(200):
                    c.send(HEAD * 100)
            except BlockingIOError:
                pass
            socks.append(c)
        idle = socket.create_connection(("127.0.0.1", s.port))
        time.sleep(0.5)
        t = time.monotonic()
        self.assertEqual(s.stop(), 0)
        self.assertLess(time.monotonic() - t, 1.0)
        for c in socks + [idle]:
            c.close()

    def test_a_second_service_on_the_same_file_refuses_to_start(self):
        first = self.start()
        self.assertEqual(first.submit_ok("ann", 500)["R"], 1)
        env = dict(os.environ, QUILLORY_DATA_DIR=self.folder.name)
        second = subprocess.run([sys.executable, os.path.join(SERVICE_DIR, "highscore.py"), "--port", "0"],
                                env=env, capture_output=True, text=True, timeout=30)
        self.assertNotEqual(second.returncode, 0)
        self.assertEqual(second.stdout, "")
        self.assertRegex(second.stderr, r"\Ahighscore: .*highscore\.db is in use by another highscore service\n\Z")
        self.assertEqual(first.submit_ok("bob", 900)["R"], 1)
        self.assertEqual(first.submit_ok("ann", 100)["R"], 2)

    def test_the_page_link_gives_nothing_to_post_with(self):
        s = self.start()
        reply = s.submit_ok("abc-device-1", 1200)
        tag = reply["L"].rsplit("p=", 1)[1]
        self.assertNotIn("abc-device-1", reply["L"])
        # Whoever saw the link posts with what it holds: that is another player, not this one.
        self.assertEqual(s.submit_ok(tag, 2147483647)["R"], 1)
        mine = [m.group(2, 4) for m in ROW.finditer(s.page("abc-device-1")) if m.group(1)]
        self.assertEqual(mine, [("2", "1,200")])

    def test_a_kill_under_write_load_loses_no_acknowledged_best(self):
        import http.client
        import random
        import sqlite3
        rng = random.Random(11)
        acknowledged = {}
        for round_ in range(3):
            s = self.start("--no-limits")
            stop = threading.Event()

            def client(n):
                c = http.client.HTTPConnection("127.0.0.1", s.port, timeout=5)
                i = 0
                try:
                    while not stop.is_set():
                        i += 1
                        device, score = "k%d-%d" % (n, i % 40), round_ * 100000 + i
                        c.request("POST", "/hscore4", body=body(device, score))
                        r = c.getresponse()
                        r.read()
                        if r.status == 200:
                            acknowledged[device] = max(acknowledged.get(device, 0), score)
                except (OSError, http.client.HTTPException):
                    pass

            threads = [threading.Thread(target=client, args=(n,)) for n in range(6)]
            for t in threads:
                t.start()
            time.sleep(rng.uniform(0.3, 0.8))
            s.process.kill()
            s.process.wait()
            stop.set()
            for t in threads:
                t.join()
            self.services.remove(s)
            s.stop(signal.SIGKILL)
        self.assertGreater(len(acknowledged), 100)
        with sqlite3.connect(os.path.join(self.folder.name, "highscore.db")) as db:
            stored = dict(db.execute("SELECT device, best FROM players"))
        lost = {d: b for d, b in acknowledged.items() if stored.get(d, -1) < b}
        self.assertEqual(lost, {})


class PageServerTest(unittest.TestCase):
    """The page server of make play-web: the same bounds, and plain answers to bad requests."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="quillory-page-server-attack-")
        self.addCleanup(self.folder.cleanup)

    def test_the_page_server_holds_under_each_attack(self):
        only = os.environ.get("QUILLORY_ATTACK", "")
        for name, attack, seconds, options, must in PAGE_SERVER_ATTACKS:
            if only not in name:
                continue
            with self.subTest(name):
                AttackTest.check(self, attack, seconds, options, must, server=PageServer)

    def test_bad_requests_get_plain_answers_and_files_their_headers(self):
        s = PageServer({"QUILLORY_DATA_DIR": self.folder.name})
        try:
            for name, data, status, closes, content in SITE_REQUESTS:
                with self.subTest(name):
                    reply, closed, seconds = exchange(s.port, data)
                    self.assertTrue(reply.startswith(status), reply[:300])
                    self.assertEqual(closed, closes)
                    self.assertLess(seconds, 0.9 if closes else 1.1)
                    head, _, rest = reply.partition(b"\r\n\r\n")
                    if content is not None:
                        self.assertEqual(rest, content)
                    self.assertEqual(reply.count(b"HTTP/1."), 1)
                    self.assertIn(b"X-Content-Type-Options: nosniff", head)
            for path, kind in (("/", "text/html"), ("/quillory.wasm", "application/wasm"),
                               ("/manifest.webmanifest", "application/manifest+json")):
                with self.subTest(path):
                    reply, _, _ = exchange(s.port, b"GET %s HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"
                                           % path.encode())
                    head = reply.partition(b"\r\n\r\n")[0].decode()
                    self.assertIn("Content-Type: " + kind, head)
                    policy = re.search(r"Content-Security-Policy: (.*)\r", head).group(1)
                    for part in ("frame-ancestors 'none'", "'wasm-unsafe-eval'", "worker-src 'self'",
                                 "manifest-src 'self'", "object-src 'none'"):
                        self.assertIn(part, policy)
                    self.assertNotIn("'unsafe-eval'", policy)
                    self.assertNotIn("'unsafe-inline'", policy)
                    # Asked again with its tag (as the service worker's install check asks), the
                    # file is not sent again.
                    tag = re.search(r"ETag: (.*)\r", head).group(1)
                    again, _, _ = exchange(s.port, b"GET %s HTTP/1.1\r\nHost: a\r\nIf-None-Match: %s\r\n"
                                           b"Connection: close\r\n\r\n" % (path.encode(), tag.encode()))
                    self.assertTrue(again.startswith(b"HTTP/1.1 304"), again[:200])
                    self.assertEqual(again.partition(b"\r\n\r\n")[2], b"")
            self.assertEqual(s.stop(), 0)
        finally:
            if s.process.poll() is None:
                s.stop(signal.SIGKILL)

    def test_its_service_ends_when_it_is_killed(self):
        # A page server killed outright must not leave its highscore service behind, holding the
        # store's lock and a port.
        s = PageServer({"QUILLORY_DATA_DIR": self.folder.name})
        with open("/proc/%d/task/%d/children" % (s.process.pid, s.process.pid)) as f:
            children = [int(pid) for pid in f.read().split()]
        self.assertEqual(len(children), 1, "the page server runs one service")
        s.stop(signal.SIGKILL)
        deadline = time.time() + 5
        while os.path.exists("/proc/%d" % children[0]) and time.time() < deadline:
            time.sleep(0.05)
        self.assertFalse(os.path.exists("/proc/%d" % children[0]), "the service outlived the killed page server")


if __name__ == "__main__":
    unittest.main(verbosity=2)
