"""What the highscore service answers: the submit of a best score and the page of best scores.

Everything here works on bytes and texts; the HTTP side lives in highscore.py.

A submit is the game's one-line form body, seven fields, values inserted as they are (no
percent-encoding), each named exactly once, in any order:

    Di  device identifier: empty, or 1 to 64 of A-Z a-z 0-9 . _ : -
    Gi  game identifier: 16 digits, this game's
    Gv  game version: a whole number
    Gr  1
    Dt  0
    S   the best score: a whole number from 0 to 2147483647
    P   empty

Whole numbers are plain decimal, without sign or leading zeros. Anything else gets status 600 and
one line of text for the player, which never repeats what was sent. A device keeps its best score:
a lower submit changes nothing and is answered with the rank of the best one. A submit without a
device identifier is answered with rank 0 (no rank) and stores nothing.
"""

import hashlib
import html
import json
import re
from urllib.parse import parse_qs, quote

from legacy_store import now_ms

GAME_ID = "4417209935261803"
NEWEST_VERSION = 16
MAX_SCORE = 2147483647
MAX_BODY = 1024  # a real submit is under 150 bytes
PAGE_ROWS = 100

FIELDS = ("Di", "Gi", "Gv", "Gr", "Dt", "S", "P")
DEVICE = re.compile(r"[A-Za-z0-9._:-]{1,64}")
GAME = re.compile(r"[0-9]{16}")
WHOLE = re.compile(r"0|[1-9][0-9]{0,9}")

JSON_TYPE = "application/json; charset=utf-8"
TEXT_TYPE = "text/plain; charset=utf-8"
HTML_TYPE = "text/html; charset=utf-8"


class Rejected(Exception):
    """A submit that is not well formed; the text is shown to the player as it is."""


def parse_submit(body, game_id=GAME_ID):
    """The submit's fields as a dict (numbers as ints), or Rejected with a one-line reason."""
    if len(body) > MAX_BODY:
        raise Rejected("Highscore: the request is too long.")
    try:
        text = body.decode("ascii")
    except UnicodeDecodeError:
        raise Rejected("Highscore: the request is not plain text.") from None
    if not text:
        raise Rejected("Highscore: the request is empty.")
    fields = {}
    for part in text.split("&"):
        key, equals, value = part.partition("=")
        if not equals:
            raise Rejected("Highscore: the request has a field without a value.")
        if key not in FIELDS:
            raise Rejected("Highscore: the request has an unknown field.")
        if key in fields:
            raise Rejected("Highscore: the request names %s twice." % key)
        fields[key] = value
    for key in FIELDS:
        if key not in fields:
            raise Rejected("Highscore: the request lacks %s." % key)

    if fields["Di"] and not DEVICE.fullmatch(fields["Di"]):
        raise Rejected("Highscore: the device identifier is not valid.")
    if not GAME.fullmatch(fields["Gi"]):
        raise Rejected("Highscore: the game identifier must be 16 digits.")
    if fields["Gi"] != game_id:
        raise Rejected("Highscore: this game is not known here.")
    for key in ("Gv", "Gr", "Dt", "S"):
        value = fields[key]
        if not WHOLE.fullmatch(value) or int(value) > MAX_SCORE:
            raise Rejected("Highscore: %s must be a whole number from 0 to %d." % (key, MAX_SCORE))
        fields[key] = int(value)
    if fields["Gr"] != 1:
        raise Rejected("Highscore: Gr must be 1.")
    if fields["Dt"] != 0:
        raise Rejected("Highscore: Dt must be 0.")
    if fields["P"]:
        raise Rejected("Highscore: P must be empty.")
    return fields


def player_tag(device):
    """The name a device goes by on the public page: a short digest, never the identifier itself,
    which is all a submit needs to post for that device."""
    digest = hashlib.sha256(device.encode("utf-8", "replace")).hexdigest()
    return "Player " + digest[:8]


class Service:
    def __init__(self, store, ranks, public_url, game_id=GAME_ID, newest_version=NEWEST_VERSION):
        self.store = store
        self.ranks = ranks
        self.public_url = public_url.rstrip("/")
        self.game_id = game_id
        self.newest_version = newest_version

    def page_link(self, device):
        link = self.public_url + "/scores"
        return link + "?me=" + quote(device, safe="") if device else link

    def submit(self, body):
        """(status, content type, reply bytes) for a submit body."""
        try:
            fields = parse_submit(body, self.game_id)
        except Rejected as e:
            return 600, TEXT_TYPE, str(e).encode()
        device, score = fields["Di"], fields["S"]
        if not device:
            return self._reply("Scores are ranked only for a device with an identifier.", 0, "")
        old = self.store.best_of(device)
        improved = old is None or score > old
        if improved:
            self.store.save_best(device, score, now_ms())
            self.ranks.replace(old, score)
        best = score if improved else old
        rank = self.ranks.rank_of(best)
        players = len(self.ranks)
        message = "%sYour best score %s ranks %s of %s %s." % (
            "New best! " if improved and old is not None else "", "{:,}".format(best),
            "{:,}".format(rank), "{:,}".format(players), "player" if players == 1 else "players")
        return self._reply(message, rank, device)

    def _reply(self, message, rank, device):
        reply = {"I": message, "V": self.newest_version, "R": rank, "Gf": "", "L": self.page_link(device)}
        return 200, JSON_TYPE, json.dumps(reply).encode()

    def page(self, query):
        """(status, content type, page bytes) for the page of best scores; `query` is the text after
        '?' in the address. `me` names the device whose row is marked."""
        try:
            values = parse_qs(query, keep_blank_values=True, max_num_fields=8)
        except ValueError:  # too many fields: none of them counts
            values = {}
        me = values.get("me", [""])[0][:128]
        my_best = self.store.best_of(me) if me else None
        rows = []
        marked = False
        for device, best in self.store.top(PAGE_ROWS):
            mine = device == me
            marked = marked or mine
            rows.append((self.ranks.rank_of(best), player_tag(device), best, mine))
        gap = my_best is not None and not marked
        if gap:
            rows.append((self.ranks.rank_of(my_best), player_tag(me), my_best, True))

        e = html.escape
        out = [
            "<!DOCTYPE html>",
            '<html lang="en"><head><meta charset="utf-8">',
            '<meta name="viewport" content="width=device-width, initial-scale=1">',
            "<title>Quillory: best scores</title>",
            "<style>body{font-family:sans-serif;background:#1d2340;color:#f4f1e8;margin:2em auto;"
            "max-width:32em;padding:0 1em}table{border-collapse:collapse;width:100%}"
            "th,td{padding:.3em .6em;text-align:left}td.score,th.score{text-align:right}"
            "tr.me{background:#f6c945;color:#1d2340;font-weight:bold}tr.gap td{text-align:center}"
            "</style></head><body>",
            "<h1>Quillory: best scores</h1>",
            "<p>%s %s.%s</p>" % (
                e("{:,}".format(len(self.ranks))), "player" if len(self.ranks) == 1 else "players",
                " No score from this device yet." if me and my_best is None else ""),
            '<table><thead><tr><th>Rank</th><th>Player</th><th class="score">Score</th></tr></thead>',
            "<tbody>",
        ]
        for i, (rank, tag, best, mine) in enumerate(rows):
            if gap and i == len(rows) - 1:
                out.append('<tr class="gap"><td colspan="3">&#8942;</td></tr>')
            out.append('<tr%s><td>%s</td><td>%s%s</td><td class="score">%s</td></tr>' % (
                ' class="me"' if mine else "", e(str(rank)), e(tag), " (you)" if mine else "",
                e("{:,}".format(best))))
        out.append("</tbody></table></body></html>")
        return 200, HTML_TYPE, "\n".join(out).encode()
