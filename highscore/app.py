"""The highscore service's HTTP side: the one request handler made by `make_handler`.

    POST /hscore4        the game's submit of its best score (protocol.py): 200 with a JSON reply,
                         or 600 with one line of text
    GET|HEAD /scores     the page of best scores; ?p=<tag> marks that player's row
    GET|HEAD|POST /ping  answers "ok" (a health check, and the benchmark's floor)

The handlers speak the protocol and call only the Store interface (store.py). The board of the
page (the top 100 and the number of players) is read at most once a second and the shared page
rendered from it; a viewer's own row is read fresh, so the page shows a new best and its place as
soon as the submit's reply has told of them. Every reply carries the headers a public page should
(a content security policy without framing, nosniff, no caching).

It runs on aiohttp's low-level server (http_guard.GuardedRunner given the handler): an
application's router, middlewares and response signals, for a table of three paths, were a good
part of a submit's CPU (one process: about 88 us a submit with them and the form's field-by-field
checks, 62 us with this handler and the game's form matched at once).
"""

import asyncio
import time

from aiohttp import web
from multidict import CIMultiDict

import protocol
from http_guard import refusal
from limits import client_key
from store import StoreError, now_ms

SUBMIT_SECONDS = 10.0   # a submit the store has not taken by then is answered "try again"
BODY_SECONDS = 10.0     # a request body must have arrived by then
BOARD_SECONDS = 1.0
STORE_BUSY = "Highscore: the scores cannot be stored just now; try again later."
TOO_LONG = "Highscore: the request is too long."
TOO_MANY_NEW = "Highscore: too many new players from this address; try again later."

PAGE_POLICY = ("default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'; "
               "base-uri 'none'; form-action 'none'")
# Every reply's headers but its length: those a public page should send, and its type.
COMMON_HEADERS = (
    ("Content-Security-Policy", "default-src 'none'; frame-ancestors 'none'"),
    ("Cache-Control", "no-store"),
    ("X-Content-Type-Options", "nosniff"),
    ("Referrer-Policy", "no-referrer"),
    ("X-Frame-Options", "DENY"),
)
JSON_HEADERS = COMMON_HEADERS + (("Content-Type", protocol.JSON_TYPE),)
TEXT_HEADERS = COMMON_HEADERS + (("Content-Type", protocol.TEXT_TYPE),)
PAGE_HEADERS = tuple((name, PAGE_POLICY if name == "Content-Security-Policy" else value)
                     for name, value in COMMON_HEADERS) + (("Content-Type", protocol.HTML_TYPE),)


def reply(status, body, headers, reason=None):
    return web.Response(status=status, reason=reason, body=body, headers=CIMultiDict(headers))


def text_reply(status, text, close=False, headers=()):
    r = reply(status, text.encode(), TEXT_HEADERS + headers, "Rejected" if status == 600 else None)
    if close:
        r.force_close()
    return r


def json_reply(data):
    return reply(200, data, JSON_HEADERS)


class Board:
    """The page's shared part, read and rendered at most once a second (one read at a time)."""

    def __init__(self, store):
        self.store = store
        self._at = None
        self._rows = []
        self._players = 0
        self._page = b""
        self._reading = None

    async def get(self):
        """(ranked top rows, players, the page without a viewer)."""
        if self._at is None or time.monotonic() - self._at >= BOARD_SECONDS:
            if self._reading is None:
                self._reading = asyncio.ensure_future(self._read())
            reading = self._reading
            try:
                await asyncio.shield(reading)
            finally:
                if self._reading is reading and reading.done():
                    self._reading = None
        return self._rows, self._players, self._page

    async def _read(self):
        top = await self.store.top(protocol.PAGE_ROWS)
        players = await self.store.players()
        rows = protocol.ranked(top)
        self._rows, self._players = rows, players
        self._page = protocol.render_page(players, *protocol.board_rows(rows, None))
        self._at = time.monotonic()


def make_handler(store, public_url, limits):
    """The service's one request handler over `store` (for http_guard.GuardedRunner):
    `public_url` is the address players reach (for the page link), `limits` a limits.Limits (or
    NoLimits). It answers every path and method: an unknown path 404, a known one asked with a
    method it does not take 405."""
    board = Board(store)
    replies = protocol.SubmitReplies(public_url)

    async def submit(request):
        if request.content_length is not None and request.content_length > protocol.MAX_BODY:
            return text_reply(600, TOO_LONG, close=True)  # not read: the connection ends here
        content = request.content
        if content.is_eof():  # the body came with the head (a submit's does): no timer
            body = content.read_nowait()
        else:
            await expect_continue(request)
            try:
                async with asyncio.timeout(BODY_SECONDS):
                    body = await read_body(request)
            except asyncio.TimeoutError:
                return text_reply(408, "the request body did not arrive", close=True)
        if body is None or len(body) > protocol.MAX_BODY:
            return text_reply(600, TOO_LONG, close=True)
        try:
            device, score = protocol.parse_submit_fields(body)
        except protocol.Rejected as e:
            return text_reply(600, str(e))
        if not device:
            return json_reply(replies.unranked)
        client = client_key(request.remote)
        refused = limits.submit_refused(client, device)
        if refused:
            return text_reply(600, refused)
        may_create = limits.client_new_players.take(client)
        try:
            async with asyncio.timeout(SUBMIT_SECONDS):
                standing = await store.submit(device, score, now_ms(), create=may_create)
        except (StoreError, asyncio.TimeoutError):
            if may_create:
                limits.client_new_players.give_back(client)
            return text_reply(600, STORE_BUSY)
        if standing is None:
            return text_reply(600, TOO_MANY_NEW)
        if may_create and not standing.new_player:
            limits.client_new_players.give_back(client)
        return json_reply(replies.of(standing))

    async def scores(request):
        rows, players, page = await board.get()
        tag = protocol.viewer_tag(request.query_string)
        if tag:
            me = await store.standing_by_tag(tag)
            if me is not None:
                page = protocol.render_page(me.players, *protocol.board_rows(rows, me))
            else:
                page = protocol.render_page(players, *protocol.board_rows(rows, None), viewer_unknown=True)
        return reply(200, page, PAGE_HEADERS)

    async def ping(request):
        return reply(200, b"ok", TEXT_HEADERS)

    # path -> {method: handler}; HEAD wherever GET (aiohttp sends a HEAD's reply without its body)
    routes = {
        "/hscore4": {"POST": submit},
        "/scores": {"GET": scores, "HEAD": scores},
        "/ping": {"GET": ping, "HEAD": ping, "POST": ping},
    }
    allowed = {path: ",".join(sorted(methods)) for path, methods in routes.items()}

    async def handle(request):
        refused = refusal(request)
        if refused is not None:
            for name, value in COMMON_HEADERS:
                refused.headers.setdefault(name, value)
            return refused
        path = request.rel_url.raw_path
        methods = routes.get(path)
        if methods is None:
            return text_reply(404, "404: Not Found")
        handler = methods.get(request.method)
        if handler is None:
            return text_reply(405, "405: Method Not Allowed", headers=(("Allow", allowed[path]),))
        return await handler(request)

    return handle


async def expect_continue(request):
    """Tells a client that sent "Expect: 100-continue" to send its body (as aiohttp's router
    would)."""
    expect = request.headers.get("Expect")
    if expect and request.version == (1, 1) and expect.lower() == "100-continue":
        await request.writer.write(b"HTTP/1.1 100 Continue\r\n\r\n")


async def read_body(request):
    """The body, or None when it is longer than a submit can be (the rest is left unread)."""
    body = bytearray()
    while True:
        chunk = await request.content.readany()
        if not chunk:
            return bytes(body)
        body += chunk
        if len(body) > protocol.MAX_BODY:
            return None
