"""What the highscore service answers: the submit of a best score and the page of best scores.

Everything here works on bytes, texts and standings (store.py); the HTTP side lives in app.py.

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

The reply's page link names the player by their public tag (`/scores?p=<tag>`), never by the
device identifier: the link goes into browser histories and proxies' logs, and the identifier is
all a submit needs to post for that device.
"""

import html
import json
import re
from urllib.parse import parse_qs, quote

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


# The form exactly as the game sends it, its fields in the game's order and well formed but for
# the size of the numbers: one match instead of the field by field checks of parse_submit. Any
# other body goes to parse_submit, which gives the reason of a refusal.
GAME_FORM = re.compile(rb"Di=([A-Za-z0-9._:-]{0,64})&Gi=%s&Gv=(0|[1-9][0-9]{0,9})&Gr=1&Dt=0"
                       rb"&S=(0|[1-9][0-9]{0,9})&P=" % GAME_ID.encode())


def parse_submit_fields(body):
    """(device, score) of a submit of this game, or Rejected as parse_submit gives it."""
    m = GAME_FORM.fullmatch(body)
    if m is not None:
        score = int(m[3])
        if score <= MAX_SCORE and int(m[2]) <= MAX_SCORE:
            return m[1].decode(), score
    fields = parse_submit(body)
    return fields["Di"], fields["S"]


def page_link(public_url, tag=None):
    """The address of the page of best scores, marking the player with this tag."""
    link = public_url.rstrip("/") + "/scores"
    return link + "?p=" + quote(tag, safe="") if tag else link


def unranked_reply(public_url, newest_version=NEWEST_VERSION):
    """The 200 reply's bytes for a submit without a device identifier: rank 0, nothing stored."""
    return _reply("Scores are ranked only for a device with an identifier.", 0, page_link(public_url),
                  newest_version)


def _reply(message, rank, link, newest_version):
    return json.dumps({"I": message, "V": newest_version, "R": rank, "Gf": "", "L": link}).encode()


class SubmitReplies:
    """The 200 replies for one public address: `unranked`, and `of(standing)` for a stored
    submit's standing, with the JSON around the message, the rank and the tag laid out once (a
    message holds only letters, digits and punctuation that JSON leaves as they are, a tag only hex
    digits)."""

    def __init__(self, public_url, newest_version=NEWEST_VERSION):
        self.unranked = unranked_reply(public_url, newest_version)
        link = json.dumps(page_link(public_url, "t")[:-1])[1:-1].replace("%", "%%")
        self._format = '{"I": "%%s", "V": %d, "R": %%d, "Gf": "", "L": "%s%%s"}' % (newest_version, link)

    def of(self, standing):
        players = standing.players
        message = "%sYour best score %s ranks %s of %s %s." % (
            "New best! " if standing.improved and not standing.new_player else "", "{:,}".format(standing.best),
            "{:,}".format(standing.rank), "{:,}".format(players), "player" if players == 1 else "players")
        return (self._format % (message, standing.rank, standing.tag)).encode()


def viewer_tag(query):
    """The tag named by the page address's `p` (the text after '?'), or "" for none."""
    try:
        values = parse_qs(query, keep_blank_values=True, max_num_fields=8)
    except ValueError:  # too many fields: none of them counts
        return ""
    tag = values.get("p", [""])[0]
    return tag if TAG.fullmatch(tag) else ""


TAG = re.compile(r"[0-9a-f]{16}")


def ranked(top):
    """(rank, tag, best) for a top list given best first: a rank is 1 + the number of rows above
    with a higher best (every higher best is in the list, above it)."""
    rows = []
    for i, (tag, best) in enumerate(top):
        rank = rows[-1][0] if rows and rows[-1][2] == best else i + 1
        rows.append((rank, tag, best))
    return rows


def board_rows(rows, me):
    """The page's rows as (rank, tag, best, mine) and whether the last one stands apart below the
    list: `rows` from ranked(), perhaps a moment old; `me` the viewer's fresh Standing or None. The
    viewer's own row always shows their standing as it is now, and the ranks of the rows around it
    follow from it."""
    if me is None:
        return [(rank, tag, best, False) for rank, tag, best in rows], False
    others = [(tag, best) for _, tag, best in rows if tag != me.tag]
    old = next((i for i, r in enumerate(rows) if r[1] == me.tag), None)
    # Among equal bests the viewer keeps the place they had; a best just reached goes after them.
    at = old if old is not None and rows[old][2] == me.best else \
        next((i for i, (_, best) in enumerate(others) if best < me.best), len(others))
    if at >= PAGE_ROWS:
        return ([(rank, tag, best, False) for rank, tag, best in ranked(others[:PAGE_ROWS])]
                + [(me.rank, me.tag, me.best, True)]), True
    merged = others[:at] + [(me.tag, me.best)] + others[at:PAGE_ROWS - 1]
    return [(me.rank if tag == me.tag else rank, tag, best, tag == me.tag)
            for rank, tag, best in ranked(merged)], False


def display_name(tag):
    return "Player " + tag[:8]


def render_page(players, rows, gap, viewer_unknown=False):
    """The page of best scores (bytes) from board_rows()."""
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
        "<p>%s %s.%s</p>" % (e("{:,}".format(players)), "player" if players == 1 else "players",
                             " No score under this link yet." if viewer_unknown else ""),
        '<table><thead><tr><th>Rank</th><th>Player</th><th class="score">Score</th></tr></thead>',
        "<tbody>",
    ]
    for i, (rank, tag, best, mine) in enumerate(rows):
        if gap and i == len(rows) - 1:
            out.append('<tr class="gap"><td colspan="3">&#8942;</td></tr>')
        out.append('<tr%s><td>%s</td><td>%s%s</td><td class="score">%s</td></tr>' % (
            ' class="me"' if mine else "", e(str(rank)), e(display_name(tag)), " (you)" if mine else "",
            e("{:,}".format(best))))
    out.append("</tbody></table></body></html>")
    return "\n".join(out).encode()
