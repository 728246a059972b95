#!/usr/bin/env python3
"""Quillory's local highscore service.

    POST /hscore4   the game's submit of its best score (see service.py): 200 with a JSON reply,
                    or 600 with one line of text
    GET  /scores    the page of best scores; ?me=<device> marks that device's row
    GET|POST /ping  answers "ok" (a health check, and the benchmark's floor)

Keeps each device's best score in an SQLite file in the game's data folder (see store.py) and
the ranks in memory (see ranks.py). One thread with one event loop answers every request, so the
ranks need no locks; the store writes to the file from a thread of its own.

    highscore.py [--port 8642] [--db FILE] [--public-url http://127.0.0.1:8642]

--port 0 takes a free port. On start the service writes one line to standard output, naming the
address it listens on; SIGTERM or SIGINT stops it cleanly.
"""

import argparse
import asyncio
import gc
import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from ranks import ScoreRanks  # noqa: E402
from protocol import TEXT_TYPE, Service  # noqa: E402
from legacy_store import SqliteStore, StoreError, default_path  # noqa: E402

HOST = "127.0.0.1"
DEFAULT_PORT = 8642
MAX_HEAD = 8192
# Bodies up to this size are read (and judged by the service); a longer one is answered without
# reading it and the connection dropped.
MAX_READ = 65536
IDLE_SECONDS = 30

REASONS = {200: "OK", 400: "Bad Request", 404: "Not Found", 405: "Method Not Allowed",
           413: "Payload Too Large", 431: "Request Header Fields Too Large", 500: "Internal Server Error",
           501: "Not Implemented", 600: "Rejected"}
PAGE_HEADERS = (b"Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'\r\n"
                b"X-Content-Type-Options: nosniff\r\n")


class BadRequest(Exception):
    def __init__(self, status, text):
        super().__init__(text)
        self.status = status


def response(status, content_type, body, close, extra=b""):
    head = "HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %d\r\nCache-Control: no-store\r\n" % (
        status, REASONS.get(status, "Unknown"), content_type, len(body))
    return (head.encode() + extra + (b"Connection: close\r\n" if close else b"") + b"\r\n" + body)


def parse_head(raw):
    """(method, target, keep_alive, content_length, expects_continue) of a request head."""
    try:
        lines = raw.decode("ascii").split("\r\n")
    except UnicodeDecodeError:
        raise BadRequest(400, "bad request") from None
    parts = lines[0].split(" ")
    if len(parts) != 3 or parts[2] not in ("HTTP/1.1", "HTTP/1.0") or not parts[1].startswith("/"):
        raise BadRequest(400, "bad request")
    method, target, version = parts
    keep_alive = version == "HTTP/1.1"
    length = None
    expects_continue = False
    for line in lines[1:]:
        name, colon, value = line.partition(":")
        if not colon or not name or name != name.strip():
            raise BadRequest(400, "bad request")
        name = name.lower()
        value = value.strip()
        if name == "content-length":
            if not value.isdigit() or len(value) > 9 or (length is not None and int(value) != length):
                raise BadRequest(400, "bad request")
            length = int(value)
        elif name == "transfer-encoding":
            raise BadRequest(501, "chunked bodies are not taken")
        elif name == "connection":
            tokens = {t.strip().lower() for t in value.split(",")}
            if "close" in tokens:
                keep_alive = False
        elif name == "expect":
            if value.lower() != "100-continue":
                raise BadRequest(400, "bad request")
            expects_continue = True
    return method, target, keep_alive, length or 0, expects_continue


class Connection(asyncio.Protocol):
    def __init__(self, server):
        self.server = server
        self.buffer = bytearray()
        self.head = None  # the parsed head of the request whose body is awaited
        self.transport = None
        self.last_seen = time.monotonic()
        self.request_started = None  # when the first byte of the request under way came

    def connection_made(self, transport):
        self.transport = transport
        self.server.connections.add(self)

    def connection_lost(self, exc):
        self.server.connections.discard(self)

    # A client that does not read its replies is not read from either.
    def pause_writing(self):
        self.transport.pause_reading()

    def resume_writing(self):
        self.transport.resume_reading()

    def data_received(self, data):
        self.last_seen = time.monotonic()
        if self.request_started is None:
            self.request_started = self.last_seen
        self.buffer += data
        while self.transport is not None and not self.transport.is_closing():
            if self.head is None:
                end = self.buffer.find(b"\r\n\r\n", 0, MAX_HEAD + 4)
                if end < 0:
                    if len(self.buffer) > MAX_HEAD:
                        self.finish(431, TEXT_TYPE, b"request head too large", close=True)
                    return
                try:
                    self.head = parse_head(bytes(self.buffer[:end]))
                except BadRequest as e:
                    self.finish(e.status, TEXT_TYPE, str(e).encode(), close=True)
                    return
                del self.buffer[:end + 4]
                method, target, keep_alive, length, expects_continue = self.head
                if length > MAX_READ:
                    # Answered without reading the body, then the connection is dropped.
                    status, kind, body = self.server.too_long(target)
                    self.finish(status, kind, body, close=True)
                    return
                if expects_continue and len(self.buffer) < length:
                    self.transport.write(b"HTTP/1.1 100 Continue\r\n\r\n")
            method, target, keep_alive, length, _ = self.head
            if len(self.buffer) < length:
                return
            body = bytes(self.buffer[:length])
            del self.buffer[:length]
            self.head = None
            self.request_started = self.last_seen if self.buffer else None
            status, kind, reply, extra = self.server.handle(method, target, body)
            self.finish(status, kind, reply, close=not keep_alive, extra=extra)

    def finish(self, status, kind, body, close, extra=b""):
        self.transport.write(response(status, kind, body, close, extra))
        if close:
            self.transport.close()


class Server:
    def __init__(self, service):
        self.service = service
        self.connections = set()

    def too_long(self, target):
        if target.split("?", 1)[0] == "/hscore4":
            return 600, TEXT_TYPE, b"Highscore: the request is too long."
        return 413, TEXT_TYPE, b"request body too large"

    def handle(self, method, target, body):
        """(status, content type, body, extra headers) for one request."""
        path, _, query = target.partition("?")
        try:
            if path == "/hscore4":
                if method != "POST":
                    return 405, TEXT_TYPE, b"use POST", b"Allow: POST\r\n"
                return self.service.submit(body) + (b"",)
            if path == "/scores":
                if method != "GET":
                    return 405, TEXT_TYPE, b"use GET", b"Allow: GET\r\n"
                return self.service.page(query) + (PAGE_HEADERS,)
            if path == "/ping":
                return 200, TEXT_TYPE, b"ok", b""
            return 404, TEXT_TYPE, b"not found", b""
        except Exception as e:  # a fault of ours: say so without repeating the request
            print("highscore: internal error (%s)" % type(e).__name__, file=sys.stderr, flush=True)
            return 500, TEXT_TYPE, b"internal error", b""

    async def sweep(self):
        """Drops connections that have said nothing for IDLE_SECONDS, or taken that long to send
        one request."""
        while True:
            await asyncio.sleep(IDLE_SECONDS / 3)
            limit = time.monotonic() - IDLE_SECONDS
            for c in [c for c in self.connections
                      if c.last_seen < limit or (c.request_started is not None and c.request_started < limit)]:
                c.transport.close()


async def serve(args):
    loop = asyncio.get_running_loop()
    server = Server(None)
    # The port first: a second copy stops here, before it touches the file. Requests that come
    # while the ranks are being built wait in the backlog.
    listener = await loop.create_server(lambda: Connection(server), HOST, args.port, backlog=1024)
    port = listener.sockets[0].getsockname()[1]
    try:
        store = SqliteStore(args.db or default_path())
    except StoreError as e:
        sys.exit("highscore: %s" % e)
    ranks = ScoreRanks(store.all_scores())
    # What start-up built lives as long as the service: keep it out of the collector's walks.
    gc.collect()
    gc.freeze()
    server.service = Service(store, ranks, args.public_url or "http://%s:%d" % (HOST, port))
    stop = asyncio.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    print("highscore: listening on http://%s:%d/hscore4, %d players in %s" % (HOST, port, len(ranks), store.path),
          flush=True)
    sweeper = asyncio.ensure_future(server.sweep())
    await stop.wait()
    sweeper.cancel()
    listener.close()
    for c in list(server.connections):
        c.transport.close()
    await listener.wait_closed()
    store.close()


def main(argv=None):
    parser = argparse.ArgumentParser(description="Quillory's local highscore service.")
    parser.add_argument("--port", type=int, default=DEFAULT_PORT, help="port on 127.0.0.1 (0: a free one)")
    parser.add_argument("--db", help="the SQLite file (default: highscore.db in the game's data folder)")
    parser.add_argument("--public-url", help="the address players reach the service at, for the page link")
    args = parser.parse_args(argv)
    if not 0 <= args.port <= 65535:
        parser.error("--port must be from 0 to 65535")
    if args.public_url is not None and not args.public_url.startswith(("http://", "https://")):
        parser.error("--public-url must start with http:// or https://")
    try:
        asyncio.run(serve(args))
    except OSError as e:
        sys.exit("highscore: cannot listen on %s:%d: %s" % (HOST, args.port, e.strerror or e))


if __name__ == "__main__":
    main()
