"""Bounds on what one connection may cost an aiohttp server, and a stop that ends every connection.

aiohttp does the HTTP framing and answers a connection's requests in order, but on its own it
keeps reading (and queueing) pipelined requests from a client that never reads the replies, and a
stop waits for such a client. `GuardedRunner` serves an aiohttp application with:

- at most MAX_QUEUED requests read ahead per connection, and no reading at all while the replies
  already written wait for the client to take them: a client that does not read is not read (and
  the kernel holds at most SEND_BUFFER of unsent replies for it);
- a connection whose replies have waited STALL_SECONDS, that has sent no complete request for
  IDLE_SECONDS, or whose request has been under way REQUEST_SECONDS, is dropped (aborted: unsent
  data is thrown away, not waited for);
- at most `max_connections` connections, below the descriptor limit; past it an idle connection
  goes, the oldest of the address that holds the most (a crowd from one address cannot push out
  anyone else), and when none is idle the new one;
- `stop()`: no new connections, the requests under way get GRACE_SECONDS, then every connection is
  dropped, within a second in all;
- aiohttp's own complaints about bad requests as one short line each, at most a few a second;
- each reply's status line and headers sent in one write with its body (aiohttp writes them
  apart: two system calls and two packets for every reply).

`refusal` (and `strict_requests`, the same as an application's middleware) refuses what
aiohttp's parser lets through and a proxy in front would not.

It relies on aiohttp 3.8's RequestHandler (Debian 12's python3-aiohttp); the service's attack
tests hold it to this.
"""

import asyncio
import logging
import re
import resource
import socket
import sys
import time

from aiohttp import http_writer, web, web_fileresponse, web_protocol, web_server

MAX_QUEUED = 8
FEED_BYTES = 1024  # given to the parser at a time: pipelined requests are parsed as they are needed
STALL_SECONDS = 5.0
IDLE_SECONDS = 10.0
REQUEST_SECONDS = 30.0
GRACE_SECONDS = 0.5
SWEEP_SECONDS = 0.5
SEND_BUFFER = 128 * 1024  # the kernel doubles it
FD_RESERVE = 64  # descriptors kept for the store, logs and the listening sockets
# asyncio accepts up to its backlog at a time, and a new connection meets the cap (and a dropped
# one lets go of its descriptor) only a few loop turns later: a few such bursts are kept free
# below the descriptor limit. The kernel's queue of connections not yet accepted is longer.
ACCEPT_BURST = 32
BURSTS_KEPT_FREE = 6
LISTEN_QUEUE = 511  # as nginx


class GuardedHandler(web_protocol.RequestHandler):
    """One connection (aiohttp's protocol object) with the bounds above."""

    def __init__(self, manager, **kwargs):
        super().__init__(manager, **kwargs)
        self.idle_since = time.monotonic()
        self.stalled_since = None
        self.under_way = 0
        self.request_since = None
        self._held = False  # reading stopped by us
        self.dropped = False
        self._unparsed = b""  # bytes read but not yet given to the parser

    def connection_made(self, transport):
        super().connection_made(transport)
        sock = transport.get_extra_info("socket")
        if sock is not None:
            # The kernel's own buffer for unsent replies grows to megabytes by itself: a client
            # that does not read would hold that much of the machine's memory.
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, SEND_BUFFER)

    def idle(self):
        return not self.under_way and not self._messages and self.stalled_since is None and not self.dropped

    def drop(self):
        """Ends the connection now; unsent data is thrown away. (Its descriptor is let go, and the
        server forgets it, a loop turn later.)"""
        self.dropped = True
        transport = self.transport
        self.force_close()
        if transport is not None:
            transport.abort()

    def _full(self):
        return len(self._messages) >= MAX_QUEUED or self.stalled_since is not None

    def _hold_if_needed(self):
        if not self._held and (self._full() or self._unparsed):
            self._held = True
            super().pause_reading()

    def _release_if_possible(self):
        if self._unparsed and not self._full() and self.transport is not None:
            self._feed(b"")
        if self._held and not self._full() and not self._unparsed:
            self._held = False
            super().resume_reading()

    def _feed(self, data):
        """Gives the parser the bytes read, a little at a time, until MAX_QUEUED requests wait; the
        rest waits unparsed (one read's worth at most: reading stops meanwhile)."""
        data = self._unparsed + data
        while data and not self._full() and not self._force_close:
            super().data_received(data[:FEED_BYTES])
            data = data[FEED_BYTES:]
        self._unparsed = data if not self._force_close else b""

    def data_received(self, data):
        self._feed(data)
        self._hold_if_needed()

    def resume_reading(self):
        # A request body's flow control must not undo our hold.
        if not self._held:
            super().resume_reading()

    def pause_writing(self):
        super().pause_writing()
        self.stalled_since = time.monotonic()
        self._hold_if_needed()

    def resume_writing(self):
        super().resume_writing()
        self.stalled_since = None
        self._release_if_possible()

    async def _handle_request(self, request, start_time, request_handler):
        self.under_way += 1
        self.request_since = time.monotonic()
        try:
            return await super()._handle_request(request, start_time, request_handler)
        finally:
            self.under_way -= 1
            self.request_since = None
            self.idle_since = time.monotonic()
            self._release_if_possible()

    def handle_error(self, request, status=500, exc=None, message=None):
        # The parser's own refusals do not pass the application's hooks: the same headers here.
        response = super().handle_error(request, status, exc, message)
        response.headers["X-Content-Type-Options"] = "nosniff"
        response.headers["Content-Security-Policy"] = "default-src 'none'; frame-ancestors 'none'"
        return response

    def log_exception(self, *args, **kwargs):
        exc = kwargs.get("exc_info")
        what = "%s: %s" % (type(exc).__name__, str(exc)[:120]) if isinstance(exc, BaseException) else "?"
        _complain("%s (%s)" % (args[0] if args else "error", what))


class OneWriteStreamWriter(http_writer.StreamWriter):
    """A reply's writer that holds its head (status line and headers) back until the body's
    first bytes, or the end of the reply, and sends them together."""

    _head = b""

    async def write_headers(self, status_line, headers):
        if self._on_headers_sent is not None:
            await self._on_headers_sent(headers)
        self._head = http_writer._serialize_headers(status_line, headers)

    def _write(self, chunk):
        if self._head:
            chunk, self._head = self._head + chunk, b""
        super()._write(chunk)

    async def drain(self):
        if self._head:
            self._write(b"")
        await super().drain()


class GuardedServer(web_server.Server):
    def __init__(self, *args, max_connections, request_factory, **kwargs):
        super().__init__(*args, request_factory=self._request, **kwargs)
        self._app_request = request_factory
        self.max_connections = max_connections
        self._by_address = {}  # address -> {handler: None}, oldest first

    def _request(self, message, payload, handler, writer, task):
        return self._app_request(message, payload, handler, OneWriteStreamWriter(handler, self._loop), task)

    def __call__(self):
        return GuardedHandler(self, loop=self._loop, **self._kwargs)

    def connection_made(self, handler, transport):
        super().connection_made(handler, transport)
        peer = transport.get_extra_info("peername")
        handler.address = peer[0] if isinstance(peer, tuple) else ""
        self._by_address.setdefault(handler.address, {})[handler] = None
        if len(self._connections) > self.max_connections:
            victim = self._victim(handler)
            (victim or handler).drop()

    def _victim(self, newcomer):
        """An idle connection to drop: the oldest of the address with the most, else any."""
        for _, handlers in sorted(self._by_address.items(), key=lambda item: -len(item[1])):
            for h in handlers:
                if h is not newcomer and h.idle():
                    return h
        return None

    def connection_lost(self, handler, exc=None):
        super().connection_lost(handler, exc)
        handlers = self._by_address.get(getattr(handler, "address", None))
        if handlers is not None:
            handlers.pop(handler, None)
            if not handlers:
                del self._by_address[handler.address]

    def handlers(self):
        return list(self._connections)

    def sweep(self):
        now = time.monotonic()
        for h in self.handlers():
            if (h.stalled_since is not None and now - h.stalled_since > STALL_SECONDS
                    or h.request_since is not None and now - h.request_since > REQUEST_SECONDS
                    or h.idle() and now - h.idle_since > IDLE_SECONDS):
                h.drop()


def connection_cap(wanted=None):
    """The connection cap below the descriptor limit (raised to its hard limit first)."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard == resource.RLIM_INFINITY or hard > soft:
        try:
            resource.setrlimit(resource.RLIMIT_NOFILE, (hard if hard != resource.RLIM_INFINITY else 65536, hard))
            soft = resource.getrlimit(resource.RLIMIT_NOFILE)[0]
        except (ValueError, OSError):
            pass
    cap = max(16, soft - FD_RESERVE - BURSTS_KEPT_FREE * ACCEPT_BURST)
    return min(cap, wanted) if wanted else cap


class GuardedRunner(web.AppRunner):
    """An AppRunner whose server is a GuardedServer; `stop()` ends it all within a second. Given
    an async function of a request in place of an application, it serves every request with that
    one handler (aiohttp's low-level server: no router, middlewares or signals to pass through;
    the handler answers every path and method itself)."""

    def __init__(self, app, max_connections=None, **kwargs):
        kwargs.setdefault("access_log", None)
        kwargs.setdefault("keepalive_timeout", IDLE_SECONDS)
        self._handler = None
        if not isinstance(app, web.Application):
            self._handler, app = app, web.Application()
        super().__init__(app, **kwargs)
        # A file sent with sendfile would pass by the head that OneWriteStreamWriter holds back:
        # files go through the writer (aiohttp's own AIOHTTP_NOSENDFILE).
        web_fileresponse.NOSENDFILE = True
        self.max_connections = connection_cap(max_connections)
        self._sweeper = None

    async def listen(self, sock):
        """Serves on a bound socket (after setup())."""
        await web.SockSite(self, sock, backlog=ACCEPT_BURST, shutdown_timeout=GRACE_SECONDS).start()
        sock.listen(LISTEN_QUEUE)  # asyncio set the queue to the burst; the kernel's may be longer

    async def _make_server(self):
        server = await super()._make_server()
        if self._handler is not None:
            handler, factory = self._handler, server._make_request
        else:
            handler, factory = server.request_handler, server.request_factory
        guarded = GuardedServer(handler, request_factory=factory, max_connections=self.max_connections,
                                **server._kwargs)
        self._sweeper = asyncio.ensure_future(self._sweep(guarded))
        return guarded

    async def _sweep(self, server):
        while True:
            await asyncio.sleep(SWEEP_SECONDS)
            server.sweep()

    async def stop(self):
        for site in list(self.sites):
            if site._server is not None:
                site._server.close()  # no new connections
        server = self.server
        if server is not None:
            end = time.monotonic() + GRACE_SECONDS
            while any(h.under_way for h in server.handlers()) and time.monotonic() < end:
                await asyncio.sleep(0.02)
        if self._sweeper is not None:
            self._sweeper.cancel()
        cleanup = asyncio.ensure_future(self.cleanup())
        while not cleanup.done():
            if server is not None:
                for h in server.handlers():
                    h.drop()
            await asyncio.wait([cleanup], timeout=0.05)
        await cleanup


TOKEN = re.compile(r"[!#$%&'*+.^_`|~0-9A-Za-z-]+")


def refusal(request):
    """A 400 for what aiohttp's parser lets through but a proxy in front would refuse (a version
    other than HTTP/1.0 or 1.1, a header name that is not a token, as "Host :"), else None."""
    if request.version not in ((1, 0), (1, 1)) or not all(_is_token(name) for name, _ in request.raw_headers):
        refused = web.Response(status=400, text="bad request\n")
        refused.force_close()
        return refused
    return None


@web.middleware
async def strict_requests(request, handler):
    """refusal() as a middleware of an application."""
    return refusal(request) or await handler(request)


_TOKENS = set()  # header names found to be tokens: clients send the same few again and again


def _is_token(name):
    if name in _TOKENS:
        return True
    if not TOKEN.fullmatch(name.decode("latin-1")):
        return False
    if len(_TOKENS) < 1000:
        _TOKENS.add(name)
    return True


_complaints = {"second": 0, "count": 0, "dropped": 0}


def _complain(text, per_second=5):
    """One line on stderr, at most `per_second` a second (a flood of bad requests is counted, not
    printed)."""
    now = int(time.monotonic())
    c = _complaints
    if now != c["second"]:
        if c["dropped"]:
            print("highscore: %d more like it" % c["dropped"], file=sys.stderr, flush=True)
        c.update(second=now, count=0, dropped=0)
    c["count"] += 1
    if c["count"] <= per_second:
        print("highscore: " + text, file=sys.stderr, flush=True)
    else:
        c["dropped"] += 1


class _OneLine(logging.Handler):
    def emit(self, record):
        _complain(record.getMessage()[:200])


def quiet_logs():
    """aiohttp's and asyncio's own log records as short lines, rate-bounded, no tracebacks."""
    for name in ("aiohttp", "asyncio"):
        logger = logging.getLogger(name)
        logger.handlers[:] = [_OneLine()]
        logger.setLevel(logging.WARNING)
        logger.propagate = False
