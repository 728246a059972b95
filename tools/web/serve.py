#!/usr/bin/env python3
"""Serves the web build's site folder on 127.0.0.1 beside the local highscore service, on one origin.

    serve.py --site build-web/site [--port 8643] [--db FILE] [--no-service]

Files are served gzip-compressed to browsers that accept it (as a web server would), each with its
own type (the .wasm as application/wasm, so that the browser compiles it while it downloads).
/hscore4, /scores and /ping go to the highscore service (highscore/highscore.py), which this
script starts on a free port and stops again when it ends; so the page and the service share one
origin. --port 0 takes a free port. Once it listens it prints one line naming the address to open;
SIGTERM or SIGINT stops both.
"""

import argparse
import gzip
import http.client
import http.server
import os
import signal
import subprocess
import sys
import threading
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SERVICE = os.path.join(HERE, "..", "..", "highscore", "highscore.py")
HOST = "127.0.0.1"
SERVICE_PATHS = ("/hscore4", "/scores", "/ping")
TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".png": "image/png",
    ".css": "text/css; charset=utf-8",
    ".txt": "text/plain; charset=utf-8",
}
MAX_BODY = 1 << 20


class Site:
    """The folder's files, read and compressed once per change."""

    def __init__(self, root):
        self.root = os.path.realpath(root)
        self.cache = {}
        self.lock = threading.Lock()

    def warm(self):
        """Reads and compresses every file now, so that the first page load does not wait for it."""
        for folder, _, names in os.walk(self.root):
            for name in names:
                self.get("/" + os.path.relpath(os.path.join(folder, name), self.root))

    def get(self, path):
        relative = urllib.parse.unquote(path.split("?", 1)[0]).lstrip("/") or "index.html"
        full = os.path.realpath(os.path.join(self.root, relative))
        if not full.startswith(self.root + os.sep) or not os.path.isfile(full):
            return None
        stamp = os.stat(full).st_mtime_ns
        with self.lock:
            hit = self.cache.get(full)
            if hit and hit[0] == stamp:
                return hit[1]
        with open(full, "rb") as f:
            raw = f.read()
        entry = {
            "type": TYPES.get(os.path.splitext(full)[1], "application/octet-stream"),
            "raw": raw,
            "gzip": gzip.compress(raw, compresslevel=6, mtime=0),
        }
        with self.lock:
            self.cache[full] = (stamp, entry)
        return entry


def make_handler(site, service_port):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        server_version = "quillory-site"
        # Headers and body go out in two writes: with Nagle's algorithm the second waits for the
        # browser's delayed acknowledgement of the first (some 40 ms for each small file).
        disable_nagle_algorithm = True

        def log_message(self, fmt, *args):
            pass

        def send_body(self, status, content_type, body, extra=()):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-cache")
            for name, value in extra:
                self.send_header(name, value)
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        def proxy(self):
            if not service_port:
                self.send_body(503, "text/plain; charset=utf-8", b"no highscore service\n")
                return
            length = int(self.headers.get("Content-Length") or 0)
            if length < 0 or length > MAX_BODY:
                self.send_body(413, "text/plain; charset=utf-8", b"too large\n")
                self.close_connection = True
                return
            body = self.rfile.read(length) if length else b""
            headers = {"Content-Type": self.headers.get("Content-Type", "application/octet-stream")}
            try:
                conn = http.client.HTTPConnection(HOST, service_port, timeout=30)
                conn.request(self.command, self.path, body=body if self.command == "POST" else None, headers=headers)
                reply = conn.getresponse()
                data = reply.read()
                kind = reply.getheader("Content-Type", "application/octet-stream")
                extra = [(h, reply.getheader(h)) for h in ("Content-Security-Policy", "X-Content-Type-Options")
                         if reply.getheader(h)]
                conn.close()
            except OSError:
                self.send_body(502, "text/plain; charset=utf-8", b"the highscore service did not answer\n")
                return
            self.send_body(reply.status, kind, data, extra)

        def do_GET(self):
            if self.path.split("?", 1)[0] in SERVICE_PATHS:
                self.proxy()
                return
            entry = site.get(self.path)
            if entry is None:
                self.send_body(404, "text/plain; charset=utf-8", b"not found\n")
                return
            accepts = "gzip" in (self.headers.get("Accept-Encoding") or "")
            if accepts:
                self.send_body(200, entry["type"], entry["gzip"], [("Content-Encoding", "gzip"), ("Vary", "Accept-Encoding")])
            else:
                self.send_body(200, entry["type"], entry["raw"], [("Vary", "Accept-Encoding")])

        do_HEAD = do_GET

        def do_POST(self):
            if self.path.split("?", 1)[0] in SERVICE_PATHS:
                self.proxy()
            else:
                self.send_body(405, "text/plain; charset=utf-8", b"not allowed\n")
                self.close_connection = True

    return Handler


def start_service(public_url, db):
    args = [sys.executable, SERVICE, "--port", "0", "--public-url", public_url]
    if db:
        args += ["--db", db]
    service = subprocess.Popen(args, stdout=subprocess.PIPE, text=True, start_new_session=True)
    line = service.stdout.readline()
    marker = "listening on http://%s:" % HOST
    if marker not in line:
        service.wait()
        print("warning: the highscore service did not start; serving the page without it", file=sys.stderr)
        return None, 0
    port = int(line.split(marker, 1)[1].split("/", 1)[0])
    # Keep reading its output so that it never blocks on a full pipe.
    threading.Thread(target=lambda: [None for _ in service.stdout], daemon=True).start()
    return service, port


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--site", required=True, help="the site folder (build-web/site)")
    parser.add_argument("--port", type=int, default=8643, help="port on 127.0.0.1 (0: a free one)")
    parser.add_argument("--db", help="the highscore service's SQLite file (default: its own)")
    parser.add_argument("--no-service", action="store_true", help="serve the files alone")
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.site, "index.html")):
        print("error: no index.html in %s (run make web first)" % args.site, file=sys.stderr)
        return 1

    server = http.server.ThreadingHTTPServer((HOST, args.port), None)
    server.daemon_threads = True
    port = server.server_address[1]
    origin = "http://%s:%d" % (HOST, port)
    service, service_port = (None, 0) if args.no_service else start_service(origin, args.db)
    site = Site(args.site)
    site.warm()
    server.RequestHandlerClass = make_handler(site, service_port)

    def stop(*_):
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    print("Quillory: open %s/ in a browser%s" % (origin, "" if service else " (no highscore service)"), flush=True)
    try:
        server.serve_forever()
    finally:
        server.server_close()
        if service:
            service.send_signal(signal.SIGTERM)
            try:
                service.wait(timeout=5)
            except subprocess.TimeoutExpired:
                service.kill()
                service.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
