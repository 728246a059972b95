#!/usr/bin/env python3
"""Serves the web build's site folder on 127.0.0.1 beside the highscore service, on one origin.

    serve.py --site build-web/site [--port 8643] [--db FILE] [--no-service]

Files are served gzip-compressed to browsers that accept it (as a web server would), each with its
own type (the .wasm as application/wasm, so that the browser compiles it while it downloads).
/hscore4, /scores and /ping go to the highscore service (highscore/highscore.py), which this
script starts on a free port and stops again when it ends; so the page and the service share one
origin. HTTP is aiohttp's, with the service's bounds on every connection (highscore/http_guard.py):
timeouts, no reading from a client that does not read, a cap on connections, 400 for a request
that is not plain HTTP/1. --port 0 takes a free port. Once it listens it prints one line naming the
address to open; SIGTERM or SIGINT stops both.
"""

import argparse
import asyncio
import gzip
import os
import signal
import socket
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SERVICE_DIR = os.path.join(HERE, "..", "..", "highscore")
SERVICE = os.path.join(SERVICE_DIR, "highscore.py")
sys.path.insert(0, SERVICE_DIR)

from debian_python import need_aiohttp  # noqa: E402

need_aiohttp("serve.py")

import aiohttp  # noqa: E402
from aiohttp import web  # noqa: E402

from http_guard import GuardedRunner, quiet_logs, strict_requests  # noqa: E402

HOST = "127.0.0.1"
SERVICE_PATHS = ("/hscore4", "/scores", "/ping")
TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".png": "image/png",
    ".jpg": "image/jpeg",
    ".svg": "image/svg+xml",
    ".ico": "image/x-icon",
    ".css": "text/css; charset=utf-8",
    ".txt": "text/plain; charset=utf-8",
    ".json": "application/json",
    ".webmanifest": "application/manifest+json",
}
MAX_BODY = 16384  # a submit is under 150 bytes; the service itself refuses past 1 KiB
SERVICE_SECONDS = 15
# The game: its own scripts (and the page's one inline script and handler), its WebAssembly, the
# service worker and manifest from this origin; nothing from elsewhere, no framing.
SITE_POLICY = ("default-src 'self'; script-src 'self' 'unsafe-inline' 'wasm-unsafe-eval'; "
               "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; media-src 'self' data: blob:; "
               "connect-src 'self'; worker-src 'self'; manifest-src 'self'; object-src 'none'; "
               "base-uri 'none'; form-action 'none'; frame-ancestors 'none'")
TEXT = "text/plain; charset=utf-8"


class Site:
    """The folder's files, read and compressed once per change."""

    def __init__(self, root):
        self.root = os.path.realpath(root)
        self.cache = {}

    def warm(self):
        """Reads and compresses every file now, so that the first page load does not wait for it."""
        for folder, _, names in os.walk(self.root):
            for name in names:
                self.get("/" + os.path.relpath(os.path.join(folder, name), self.root))

    def get(self, path):
        """The entry for an address path (already percent-decoded), or None when there is no such
        file inside the folder."""
        relative = path.lstrip("/") or "index.html"
        full = os.path.realpath(os.path.join(self.root, relative))
        if not full.startswith(self.root + os.sep) or not os.path.isfile(full):
            return None
        stamp = os.stat(full).st_mtime_ns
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
        self.cache[full] = (stamp, entry)
        return entry


def plain(status, text):
    return web.Response(status=status, body=text.encode(), headers={"Content-Type": TEXT})


def make_app(site, service_port):
    app = web.Application(client_max_size=MAX_BODY, middlewares=[strict_requests])
    session = []  # one client session to the service, made inside the loop

    async def files(request):
        if request.method not in ("GET", "HEAD"):
            return plain(405, "not allowed\n")
        path = request.path
        if any(ord(c) < 32 or c == "\x7f" for c in path) or "\\" in path:
            return plain(400, "bad path\n")
        entry = site.get(path)
        if entry is None:
            return plain(404, "not found\n")
        headers = {"Content-Type": entry["type"], "Vary": "Accept-Encoding", "Cache-Control": "no-cache",
                   "Content-Security-Policy": SITE_POLICY}
        if "gzip" in request.headers.get("Accept-Encoding", ""):
            headers["Content-Encoding"] = "gzip"
            return web.Response(body=entry["gzip"], headers=headers)
        return web.Response(body=entry["raw"], headers=headers)

    async def service(request):
        if not service_port:
            return plain(503, "no highscore service\n")
        if request.method not in ("GET", "HEAD", "POST"):
            return plain(405, "not allowed\n")
        body = await request.read() if request.method == "POST" else None
        if not session:
            session.append(aiohttp.ClientSession(timeout=aiohttp.ClientTimeout(total=SERVICE_SECONDS),
                                                 auto_decompress=False))
        url = "http://%s:%d%s" % (HOST, service_port, request.path_qs)
        headers = {"Content-Type": request.headers.get("Content-Type", "application/octet-stream")}
        try:
            async with session[0].request(request.method, url, data=body, headers=headers,
                                          allow_redirects=False) as reply:
                data = await reply.read()
                kept = {h: reply.headers[h] for h in ("Content-Type", "Content-Security-Policy", "Cache-Control")
                        if h in reply.headers}
                return web.Response(status=reply.status, reason=reply.reason, body=data, headers=kept)
        except (aiohttp.ClientError, asyncio.TimeoutError):
            return plain(502, "the highscore service did not answer\n")

    async def route(request):
        if request.path in SERVICE_PATHS:
            return await service(request)
        return await files(request)

    async def headers(request, response):
        response.headers["X-Content-Type-Options"] = "nosniff"
        response.headers.setdefault("Content-Security-Policy", "default-src 'none'; frame-ancestors 'none'")
        response.headers["Referrer-Policy"] = "same-origin"

    async def close_session(app):
        if session:
            await session[0].close()

    app.router.add_route("*", "/{tail:.*}", route)
    app.on_response_prepare.append(headers)
    app.on_cleanup.append(close_session)
    return app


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
    service.stdout.close()
    return service, int(line.split(marker, 1)[1].split("/", 1)[0])


def stop_service(service):
    service.send_signal(signal.SIGTERM)
    try:
        service.wait(timeout=5)
    except subprocess.TimeoutExpired:
        service.kill()
        service.wait()


async def serve(args):
    loop = asyncio.get_running_loop()
    quiet_logs()
    stop = asyncio.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        sock.bind((HOST, args.port))
    except OSError as e:
        sys.exit("error: cannot listen on %s:%d: %s" % (HOST, args.port, e.strerror or e))
    origin = "http://%s:%d" % (HOST, sock.getsockname()[1])
    service, service_port = (None, 0) if args.no_service else start_service(origin, args.db)
    try:
        site = Site(args.site)
        site.warm()
        runner = GuardedRunner(make_app(site, service_port))
        await runner.setup()
        sock.setblocking(False)
        sock.listen(1024)
        await runner.listen(sock)
        print("Quillory: open %s/ in a browser%s" % (origin, "" if service else " (no highscore service)"),
              flush=True)
        await stop.wait()
        await runner.stop()
    finally:
        if service:
            stop_service(service)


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
    asyncio.run(serve(args))
    return 0


if __name__ == "__main__":
    sys.exit(main())
