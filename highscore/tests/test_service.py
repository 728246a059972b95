#!/usr/bin/env python3
"""The highscore service (highscore/), run for real on a free port of 127.0.0.1 with a
temporary data folder, spoken to over HTTP and stopped by its pid."""

import http.client
import json
import os
import random
import re
import signal
import sqlite3
import subprocess
import sys
import tempfile
import unittest
from bisect import bisect_right
from urllib.parse import quote, urlsplit

SERVICE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, SERVICE_DIR)

from ranks import ScoreRanks  # noqa: E402

GAME_ID = "4417209935261803"
ROW = re.compile(r'<tr( class="me")?><td>(\d+)</td><td>([^<]*)</td><td class="score">([\d,]+)</td></tr>')


def body(device="abc", score=1200, **fields):
    """The game's submit body; keyword arguments replace fields by name (None leaves one out)."""
    values = {"Di": device, "Gi": GAME_ID, "Gv": "16", "Gr": "1", "Dt": "0", "S": str(score), "P": ""}
    values.update(fields)
    return "&".join("%s=%s" % (k, v) for k, v in values.items() if v is not None).encode()


class Service:
    """One run of the service; `env` replaces the environment's data-folder variables."""

    def __init__(self, env):
        full = {k: v for k, v in os.environ.items() if k not in ("QUILLORY_DATA_DIR", "XDG_DATA_HOME", "HOME")}
        full.update(env)
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(SERVICE_DIR, "highscore.py"), "--port", "0"],
            env=full, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.line = self.process.stdout.readline()
        m = re.fullmatch(r"highscore: listening on http://127\.0\.0\.1:(\d+)/hscore4, (\d+) players? in (.+)\n",
                         self.line)
        if not m:
            self.process.kill()
            self.process.wait()
            raise AssertionError("the service did not start: %r %r" % (self.line, self.process.stderr.read()))
        self.port, self.players, self.db = int(m.group(1)), int(m.group(2)), m.group(3)

    def request(self, method, path, data=None, connection=None):
        """(status, headers, body bytes)."""
        c = connection or http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            c.request(method, path, body=data)
            r = c.getresponse()
            return r.status, {k.lower(): v for k, v in r.getheaders()}, r.read()
        finally:
            if connection is None:
                c.close()

    def submit(self, data, connection=None):
        return self.request("POST", "/hscore4", data, connection)

    def submit_ok(self, device, score):
        status, _, reply = self.submit(body(device, score))
        assert status == 200, (status, reply)
        return json.loads(reply)

    def page(self, me=None):
        status, headers, text = self.request("GET", "/scores" + ("?me=" + quote(me, safe="") if me is not None else ""))
        assert status == 200 and headers["content-type"].startswith("text/html"), (status, headers)
        return text.decode()

    def stop(self, sig=signal.SIGTERM):
        """Stops the service by its pid; its exit status."""
        self.process.send_signal(sig)
        try:
            return self.process.wait(timeout=10)
        finally:
            self.process.stdout.close()
            self.process.stderr.close()


class HighscoreServiceTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="quillory-highscore-test-")
        self.data = self.folder.name
        self.services = []

    def tearDown(self):
        for s in self.services:
            if s.process.poll() is None:
                s.stop(signal.SIGKILL)
        self.folder.cleanup()

    def start(self, env=None):
        s = Service(env if env is not None else {"QUILLORY_DATA_DIR": self.data})
        self.services.append(s)
        return s

    def test_a_submit_gets_the_reply_members_with_their_types(self):
        s = self.start()
        status, headers, raw = s.submit(body("abc", 1200))
        self.assertEqual(status, 200)
        self.assertTrue(headers["content-type"].startswith("application/json"))
        reply = json.loads(raw)
        self.assertEqual(set(reply), {"I", "V", "R", "Gf", "L"})
        self.assertIsInstance(reply["I"], str)
        self.assertIn("1,200", reply["I"])
        self.assertEqual((type(reply["V"]), reply["V"]), (int, 16))
        self.assertEqual((type(reply["R"]), reply["R"]), (int, 1))
        self.assertEqual(reply["Gf"], "")
        self.assertEqual(reply["L"], "http://127.0.0.1:%d/scores?me=abc" % s.port)
        link = urlsplit(reply["L"])
        status, _, page = s.request("GET", link.path + "?" + link.query)
        self.assertEqual(status, 200)
        self.assertEqual([m.group(1, 4) for m in ROW.finditer(page.decode())], [(' class="me"', "1,200")])

    def test_ranks_follow_each_best_and_ties_share_a_rank(self):
        s = self.start()
        steps = [  # device, submitted score, rank in the reply
            ("ann", 1000, 1),
            ("bob", 2000, 1),   # better than ann: first
            ("ann", 1000, 2),   # ann pushed to second
            ("cat", 1000, 2),   # equal to ann: the same rank
            ("ann", 500, 2),    # lower than her best: the best stays
            ("dan", 999, 4),    # after bob and the two at 1000
            ("ann", 3000, 1),
            ("bob", 0, 2),
            ("cat", 1000, 3),
            ("eve", 1000, 3),   # a tie after ann's rise
            ("dan", 999, 5),
        ]
        for device, score, rank in steps:
            with self.subTest(device=device, score=score):
                self.assertEqual(s.submit_ok(device, score)["R"], rank)
        # No device identifier: answered, with no rank and no link of its own, and nothing stored.
        reply = s.submit_ok("", 5000)
        self.assertEqual((reply["R"], reply["L"]), (0, "http://127.0.0.1:%d/scores" % s.port))
        self.assertEqual(s.submit_ok("ann", 1)["R"], 1)
        rows = [(m.group(2), m.group(4)) for m in ROW.finditer(s.page())]
        self.assertEqual(rows, [("1", "3,000"), ("2", "2,000"), ("3", "1,000"), ("3", "1,000"), ("5", "999")])

    def test_malformed_submits_get_600_and_one_line(self):
        s = self.start()
        cases = [
            ("empty body", b""),
            ("no S", body(S=None)),
            ("no P", body(P=None)),
            ("no Di", body(Di=None)),
            ("S twice", body() + b"&S=5"),
            ("unknown field", body() + b"&X=1"),
            ("key in lower case", body(S=None) + b"&s=5"),
            ("field without =", body(P=None) + b"&P"),
            ("empty field at the end", body() + b"&"),
            ("another game", body(Gi="4417209935261804")),
            ("game id of 15 digits", body(Gi=GAME_ID[:15])),
            ("game id with a letter", body(Gi=GAME_ID[:15] + "x")),
            ("markup in the device id", body("<script>alert(1)</script>")),
            ("space in the device id", body("a b")),
            ("percent-encoded device id", body("ab%2Dc")),
            ("device id of 65 characters", body("d" * 65)),
            ("device id not ASCII", "Di=\u00e9t\u00e9&Gi=%s&Gv=16&Gr=1&Dt=0&S=5&P=".encode() % GAME_ID.encode()),
            ("negative score", body(score=-5)),
            ("score with a sign", body(score="+5")),
            ("score with a leading zero", body(score="0120")),
            ("score past the range", body(score=2147483648)),
            ("score not a number", body(score="12a")),
            ("empty score", body(score="")),
            ("version not a number", body(Gv="v16")),
            ("Gr not 1", body(Gr="2")),
            ("Dt not 0", body(Dt="1")),
            ("P not empty", body(P="x")),
            ("too long", body(P="x" * 2000)),
        ]
        connection = http.client.HTTPConnection("127.0.0.1", s.port, timeout=10)
        for name, data in cases:
            with self.subTest(name):
                status, headers, reply = s.submit(data, None if name == "too long" else connection)
                self.assertEqual(status, 600, reply)
                self.assertTrue(headers["content-type"].startswith("text/plain"))
                text = reply.decode()
                self.assertTrue(text.strip() and "\n" not in text and "<" not in text, text)
        connection.close()
        self.assertEqual(s.stop(), 0)
        with sqlite3.connect(s.db) as db:
            self.assertEqual(db.execute("SELECT COUNT(*) FROM players").fetchone()[0], 0)

    def test_the_page_marks_the_player_and_lets_no_markup_through(self):
        s = self.start()
        connection = http.client.HTTPConnection("127.0.0.1", s.port, timeout=10)
        for i in range(104):  # one keep-alive connection for all
            self.assertEqual(s.submit(body("p%03d" % i, 100 + 10 * i), connection)[0], 200)
        connection.close()
        rows = list(ROW.finditer(s.page("p100")))
        self.assertEqual(len(rows), 100)
        self.assertEqual([(m.group(2), m.group(4)) for m in rows[:2]], [("1", "1,130"), ("2", "1,120")])
        self.assertEqual([(m.group(2), m.group(4)) for m in rows if m.group(1)], [("4", "1,100")])
        self.assertTrue(all("p1" not in m.group(3) for m in rows))  # device ids stay off the page
        # A player below the listed ones gets a row of their own after the list.
        page = s.page("p000")
        rows = list(ROW.finditer(page))
        self.assertEqual(len(rows), 101)
        self.assertEqual(rows[-1].group(1, 2, 4), (' class="me"', "104", "100"))
        self.assertEqual(sum(1 for m in rows if m.group(1)), 1)

        # A hostile device identifier written into the file behind the service's back.
        self.assertEqual(s.stop(), 0)
        hostile = '<script>alert("x")</script>&"\''
        with sqlite3.connect(s.db) as db:
            db.execute("INSERT INTO players (device, best, reached) VALUES (?, ?, ?)", (hostile, 5000, 0))
        s = self.start()
        page = s.page(hostile)
        self.assertNotIn("<script", page)
        self.assertNotIn("alert", page)
        self.assertEqual([m.group(2, 4) for m in ROW.finditer(page) if m.group(1)], [("1", "5,000")])
        _, headers, _ = s.request("GET", "/scores")
        self.assertIn("default-src 'none'", headers["content-security-policy"])
        # An unknown `me`, hostile too, marks nothing and is not repeated.
        for me in ['"><img src=x onerror=alert(1)>', "nobody", ""]:
            with self.subTest(me=me):
                page = s.page(me)
                self.assertNotIn("<img", page)
                self.assertNotIn("onerror", page)
                self.assertEqual(sum(1 for m in ROW.finditer(page) if m.group(1)), 0)
                self.assertEqual(len(list(ROW.finditer(page))), 100)

    def test_a_restart_keeps_the_scores(self):
        s = self.start()
        self.assertEqual(s.players, 0)
        self.assertEqual(s.db, os.path.join(self.data, "highscore.db"))
        s.submit_ok("ann", 1500)
        s.submit_ok("bob", 900)
        s.submit_ok("bob", 1100)
        self.assertEqual(s.stop(), 0)
        s = self.start()
        self.assertEqual(s.players, 2)
        self.assertEqual(s.submit_ok("ann", 100)["R"], 1)
        self.assertEqual(s.submit_ok("bob", 1000)["R"], 2)
        self.assertEqual([(m.group(2), m.group(4)) for m in ROW.finditer(s.page("bob"))],
                         [("1", "1,500"), ("2", "1,100")])
        self.assertEqual(s.stop(signal.SIGINT), 0)

    def test_the_file_lives_in_the_games_data_folder(self):
        d = self.data
        cases = [  # environment, the file it gives
            ({"QUILLORY_DATA_DIR": d + "/own", "XDG_DATA_HOME": d + "/xdg", "HOME": d + "/home"}, d + "/own"),
            ({"XDG_DATA_HOME": d + "/xdg", "HOME": d + "/home"}, d + "/xdg/quillory"),
            ({"QUILLORY_DATA_DIR": "", "XDG_DATA_HOME": "relative", "HOME": d + "/home"},
             d + "/home/.local/share/quillory"),
        ]
        for env, folder in cases:
            with self.subTest(env=env):
                s = self.start(env)
                self.assertEqual(s.db, os.path.join(folder, "highscore.db"))
                self.assertTrue(os.path.isfile(s.db))
                self.assertEqual(s.stop(signal.SIGINT), 0)


class ScoreRanksTest(unittest.TestCase):
    def test_counts_above_match_a_plain_count_through_adds_and_removes(self):
        rng = random.Random(7)
        for start_size, spread in [(0, 50), (3000, 40), (5000, 1 << 31)]:  # few distinct scores and many
            scores = sorted(rng.randrange(spread) for _ in range(start_size))
            ranks = ScoreRanks(scores)
            for step in range(4000):
                if scores and rng.random() < 0.4:
                    old = rng.choice(scores)
                    ranks.remove(old)
                    scores.remove(old)
                else:
                    new = rng.randrange(spread)
                    ranks.add(new)
                    scores.insert(bisect_right(scores, new), new)
                probe = rng.randrange(-1, spread + 1)
                self.assertEqual(ranks.count_above(probe), len(scores) - bisect_right(scores, probe))
                self.assertEqual(len(ranks), len(scores))
        self.assertEqual([ScoreRanks([3, 5, 5, 9]).rank_of(s) for s in (10, 9, 5, 4, 0)], [1, 1, 2, 4, 5])
        with self.assertRaises(KeyError):
            ScoreRanks([3, 5]).remove(4)


if __name__ == "__main__":
    unittest.main(verbosity=1)
