"""The highscore service's HTTP side: an aiohttp application made by `make_app`.

    POST /hscore4        the game's submit of its best score (protocol.py): 200 with a JSON reply,
                         or 600 with one line of text
    GET|HEAD /scores     the page of best scores; ?p=<tag> marks that player's row
    GET|HEAD|POST /ping  answers "ok" (a health check, and the benchmark's floor)

The handlers speak the protocol and call only the Store interface (store.py). The board of the
page (the top 100 and the number of players) is read at most once a second and the shared page
rendered from it; a viewer's own row is read fresh, so the page shows a new best and its place as
soon as the submit's reply has told of them. Every reply carries the headers a public page should
(a content security policy without framing, nosniff, no caching).
"""

import asyncio
import time

from aiohttp import web

import protocol
from http_guard import strict_requests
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
SECURITY_HEADERS = {
    "X-Content-Type-Options": "nosniff",
    "Referrer-Policy": "no-referrer",
    "X-Frame-Options": "DENY",
}


def text_reply(status, text, close=False):
    r = web.Response(status=status, reason="Rejected" if status == 600 else None, text=text,
                     content_type="text/plain", charset="utf-8")
    if close:
        r.force_close()
    return r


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


def make_app(store, public_url, limits):
    """The application over `store`; `public_url` is the address players reach (for the page
    link), `limits` a limits.Limits (or NoLimits)."""
    app = web.Application(client_max_size=protocol.MAX_BODY, middlewares=[strict_requests])
    board = Board(store)

    async def submit(request):
        if request.content_length is not None and request.content_length > protocol.MAX_BODY:
            return text_reply(600, TOO_LONG, close=True)  # not read: the connection ends here
        if request.content.is_eof():  # the body came with the head (a submit's does): no timer
            body = await read_body(request)
        else:
            try:
                async with asyncio.timeout(BODY_SECONDS):
                    body = await read_body(request)
            except asyncio.TimeoutError:
                return text_reply(408, "the request body did not arrive", close=True)
        if body is None:
            return text_reply(600, TOO_LONG, close=True)
        try:
            fields = protocol.parse_submit(body)
        except protocol.Rejected as e:
            return text_reply(600, str(e))
        device, score = fields["Di"], fields["S"]
        if not device:
            return json_reply(protocol.unranked_reply(public_url))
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
        return json_reply(protocol.submit_reply(standing, public_url))

    async def scores(request):
        rows, players, page = await board.get()
        tag = protocol.viewer_tag(request.query_string)
        if tag:
            me = await store.standing_by_tag(tag)
            if me is not None:
                page = protocol.render_page(me.players, *protocol.board_rows(rows, me))
            else:
                page = protocol.render_page(players, *protocol.board_rows(rows, None), viewer_unknown=True)
        r = web.Response(body=page, content_type="text/html", charset="utf-8")
        r.headers["Content-Security-Policy"] = PAGE_POLICY
        return r

    async def ping(request):
        return web.Response(text="ok", content_type="text/plain", charset="utf-8")

    async def headers(request, response):
        response.headers.setdefault("Content-Security-Policy", "default-src 'none'; frame-ancestors 'none'")
        response.headers.setdefault("Cache-Control", "no-store")
        response.headers.update(SECURITY_HEADERS)

    app.router.add_post("/hscore4", submit)
    app.router.add_get("/scores", scores)
    app.router.add_get("/ping", ping)
    app.router.add_post("/ping", ping)
    app.on_response_prepare.append(headers)
    return app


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


def json_reply(data):
    return web.Response(body=data, content_type="application/json", charset="utf-8")
