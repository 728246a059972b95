#!/usr/bin/env python3
"""The highscore service (highscore/), run for real on a free port of 127.0.0.1 with a
temporary data folder, spoken to over HTTP and stopped by its pid."""

import http.client
import json
import os
import random
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest
from bisect import bisect_right
from urllib.parse import quote, urlsplit

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from running import GAME_ID, ROW, SERVICE_DIR, Service, body  # noqa: E402
from ranks import ScoreRanks  # noqa: E402
from store import player_tag  # noqa: E402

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
        # The link names the player by the public tag, never by the device identifier.
        self.assertEqual(reply["L"], "http://127.0.0.1:%d/scores?p=%s" % (s.port, player_tag("abc")))
        self.assertNotIn("abc", reply["L"])
        link = urlsplit(reply["L"])
        status, _, page = s.request("GET", link.path + "?" + link.query)
        self.assertEqual(status, 200)
        self.assertEqual([m.group(1, 4) for m in ROW.finditer(page.decode())], [(' class="me"', "1,200")])

    def test_the_page_link_is_the_public_address_as_given(self):
        # Signs that mean something to a format or to JSON, where the address is laid out once.
        address = 'https://scores.example/q%20"x\\y%s'
        s = Service({"QUILLORY_DATA_DIR": self.data}, args=("--public-url", address))
        self.services.append(s)
        self.assertEqual(s.submit_ok("abc", 1200)["L"], address + "/scores?p=" + player_tag("abc"))
        self.assertEqual(s.submit_ok("", 1200)["L"], address + "/scores")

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

    def test_both_edges_of_every_bounded_field(self):
        s = self.start()
        longest = "d" * 64
        cases = [  # name, body, status, what the reply says (the 600 text, or the 200's best and rank)
            ("score 0", body("zero", 0), 200, ("0", 1)),
            ("score 2147483647 (where the game holds an overflowing score)", body("max", 2147483647), 200,
             ("2,147,483,647", 1)),
            ("score -1", body("neg", -1), 600, "Highscore: S must be a whole number from 0 to 2147483647."),
            ("score 2147483648", body("over", 2147483648), 600,
             "Highscore: S must be a whole number from 0 to 2147483647."),
            ("device id of 1 character", body("a", 7), 200, ("7", 2)),
            ("device id of 64 characters", body(longest, 7), 200, ("7", 2)),
            ("device id of 65 characters", body("d" * 65, 7), 600, "Highscore: the device identifier is not valid."),
            ("version 0", body("v0", 5, Gv="0"), 200, ("5", 4)),
            ("version 2147483647", body("vmax", 5, Gv="2147483647"), 200, ("5", 4)),
            ("version 2147483648", body("vover", 5, Gv="2147483648"), 600,
             "Highscore: Gv must be a whole number from 0 to 2147483647."),
            ("game id of 17 digits", body("g", 5, Gi=GAME_ID + "0"), 600,
             "Highscore: the game identifier must be 16 digits."),
            # The body: judged up to 1,024 bytes, refused unread past it.
            ("body of 1,024 bytes", body("b", 5, P="x" * (1024 - len(body("b", 5)))), 600, "Highscore: P must be empty."),
            ("body of 1,025 bytes", body("b", 5, P="x" * (1025 - len(body("b", 5)))), 600,
             "Highscore: the request is too long."),
        ]
        for name, data, status, said in cases:
            with self.subTest(name):
                got, _, reply = s.submit(data)
                self.assertEqual(got, status, reply)
                if status == 600:
                    self.assertEqual(reply.decode(), said)
                else:
                    reply = json.loads(reply)
                    self.assertEqual(reply["R"], said[1])
                    self.assertIn("Your best score %s ranks %d of" % said, reply["I"])
                    self.assertEqual(reply["L"].rsplit("=", 1)[1], player_tag(data.decode().split("&")[0][3:]))

    def test_the_page_shows_a_new_best_and_place_as_soon_as_the_reply_does(self):
        s = self.start()
        s.submit_ok("ann", 100)
        s.submit_ok("bob", 3000)
        for i in range(5):
            s.submit_ok("p%d" % i, 1000 + i)
        # The game opens the page right after each reply: it must already show what the reply said.
        for score in (2000, 5000, 5000, 7000):
            reply = s.submit_ok("ann", score)
            mine = [m.group(2, 4) for m in ROW.finditer(s.page("ann")) if m.group(1)]
            self.assertEqual(mine, [(str(reply["R"]), "{:,}".format(score))], reply)
            status, _, page = s.request("GET", urlsplit(reply["L"]).path + "?" + urlsplit(reply["L"]).query)
            self.assertIn('<tr class="me"><td>%d</td>' % reply["R"], page.decode())
        rows = [m.group(2, 4) for m in ROW.finditer(s.page("ann"))]
        self.assertEqual(rows[:2], [("1", "7,000"), ("2", "3,000")])

    def test_the_board_is_read_at_most_once_a_second(self):
        s = self.start()
        s.submit_ok("ann", 100)
        before = [m.group(2, 4) for m in ROW.finditer(s.page())]
        start = time.monotonic()
        s.submit_ok("bob", 900)
        rows = [m.group(2, 4) for m in ROW.finditer(s.page())]
        mine = [m.group(2, 4) for m in ROW.finditer(s.page("bob")) if m.group(1)]
        if time.monotonic() - start < 0.9:  # still within the second the board was read in
            self.assertEqual(rows, before)
        self.assertEqual(mine, [("1", "900")])  # the player's own row is read fresh
        time.sleep(1.1)
        self.assertEqual([m.group(2, 4) for m in ROW.finditer(s.page())], [("1", "900"), ("2", "100")])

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
            db.execute("INSERT INTO players (device, best, reached, tag) VALUES (?, ?, ?, ?)",
                       (hostile, 5000, 0, player_tag(hostile)))
        s = self.start()
        page = s.page(hostile)
        self.assertNotIn("<script", page)
        self.assertNotIn("alert", page)
        self.assertEqual([m.group(2, 4) for m in ROW.finditer(page) if m.group(1)], [("1", "5,000")])
        _, headers, _ = s.request("GET", "/scores")
        self.assertIn("default-src 'none'", headers["content-security-policy"])
        # An unknown or hostile `p`, or the device identifier in the old link's `me`, marks nothing
        # and is not repeated.
        for query in ['p="><img src=x onerror=alert(1)>', "p=" + player_tag("nobody"), "p=", "p=p100",
                      "me=p100", "p=%s&p=%s" % ("0" * 16, player_tag("p100")), "p=" + player_tag("p100").upper()]:
            with self.subTest(query=query):
                page = s.page(query=quote(query, safe="=&"))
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

    def test_several_workers_need_a_store_that_processes_share(self):
        run = subprocess.run([sys.executable, os.path.join(SERVICE_DIR, "highscore.py"), "--port", "0",
                              "--db", os.path.join(self.data, "w.db"), "--workers", "2"],
                             capture_output=True, text=True, timeout=30)
        self.assertNotEqual(run.returncode, 0)
        self.assertEqual(run.stdout, "")
        self.assertEqual(run.stderr, "highscore: --workers 2 needs a store that processes share (redis://...); "
                                     "an SQLite file is held by one process\n")
        self.assertFalse(os.path.exists(os.path.join(self.data, "w.db")))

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
