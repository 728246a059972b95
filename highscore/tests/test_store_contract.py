#!/usr/bin/env python3
"""The contract every highscore store keeps (store.py), run as one table against each store.

A row of BACKENDS names a store and how a test gets a fresh, empty one: `address` is what
open_store takes, `shared` whether several processes may open it at once. Each backend's setUp
and tearDown start and remove whatever the store needs (a folder, a server of its own on a free
port of 127.0.0.1); a backend that cannot run here raises unittest.SkipTest with the reason. A new
store adds its row to BACKENDS; every test below then runs against it too.
"""

import asyncio
import os
import random
import sys
import tempfile
import unittest
from unittest import mock

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, HERE)

import redis_servers  # noqa: E402

from store import Standing, StoreError, open_store, player_tag  # noqa: E402

MAX_SCORE = 2147483647


class SqliteBackend:
    """A file in a temporary folder."""
    shared = False

    def setUp(self):
        self._folder = tempfile.TemporaryDirectory(prefix="quillory-store-test-")
        self.address = "sqlite:" + os.path.join(self._folder.name, "data", "highscore.db")

    def tearDown(self):
        self._folder.cleanup()


class RedisBackend:
    """A redis-server of its own on a free port, in a temporary folder."""
    shared = True

    def setUp(self):
        reason = redis_servers.missing()
        if reason:
            raise unittest.SkipTest(reason)
        self._folder = tempfile.TemporaryDirectory(prefix="quillory-store-test-")
        self.server = redis_servers.RedisServer(self._folder.name)
        self.address = self.server.url

    def tearDown(self):
        self.server.stop()
        self._folder.cleanup()


class ShardedRedisBackend:
    """Three redis-servers of their own, the players spread over them by tag."""
    shared = True
    SHARDS = 3

    def setUp(self):
        reason = redis_servers.missing()
        if reason:
            raise unittest.SkipTest(reason)
        self._folder = tempfile.TemporaryDirectory(prefix="quillory-store-test-")
        self.servers = []
        for i in range(self.SHARDS):
            self.servers.append(redis_servers.RedisServer(os.path.join(self._folder.name, "shard-%d" % i)))
        self.address = redis_servers.shards_url(self.servers)

    def tearDown(self):
        for server in self.servers:
            server.stop()
        self._folder.cleanup()


class ShardedRedisCountedOnReplicasBackend(ShardedRedisBackend):
    """Three redis-servers with a replica each (no append-only file of its own) that counts the
    bests there for the other shards' submits; each write confirmed by the replica."""

    def setUp(self):
        super().setUp()
        self.replicas = []
        try:
            for i, server in enumerate(self.servers):
                self.replicas.append(redis_servers.RedisServer(os.path.join(self._folder.name, "replica-%d" % i),
                                                               replica_of=server.port, extra="appendonly no\n"))
            for replica in self.replicas:
                redis_servers.wait_for_sync(replica.port)
        except BaseException:
            self.tearDown()
            raise
        self.address = self.counted_on(self.replicas)

    def counted_on(self, counters, **options):
        query = dict({"replicas": 1}, **options)
        query["count_on"] = ",".join("127.0.0.1:%d" % r.port for r in counters)
        return redis_servers.shards_url(self.servers) + "?" + "&".join("%s=%s" % item for item in query.items())

    def tearDown(self):
        for replica in self.replicas:
            replica.stop()
        super().tearDown()


BACKENDS = {"sqlite": SqliteBackend, "redis": RedisBackend, "sharded_redis": ShardedRedisBackend,
            "sharded_redis_counted_on_replicas": ShardedRedisCountedOnReplicasBackend}


class StoreContract:
    """The tests; a class per backend is made below."""
    backend_class = None

    def setUp(self):
        self.backend = self.backend_class()
        self.backend.setUp()
        self.addCleanup(self.backend.tearDown)

    async def asyncSetUp(self):
        self.store = await self.open()

    async def asyncTearDown(self):
        await self.store.close()

    async def open(self):
        store = await open_store(self.backend.address)
        return store

    async def test_a_new_player_gets_a_standing_of_their_own(self):
        s = await self.store.submit("abc", 1200, 1000)
        self.assertEqual(s, Standing(player_tag("abc"), 1200, 1, 1, True, True))
        self.assertNotIn("abc", s.tag)
        self.assertEqual(await self.store.standing_by_tag(s.tag), Standing(s.tag, 1200, 1, 1, False, False))
        self.assertIsNone(await self.store.standing_by_tag(player_tag("nobody")))
        self.assertIsNone(await self.store.standing_by_tag("abc"))  # the device id is not a tag
        self.assertEqual(await self.store.players(), 1)

    async def test_a_best_only_rises_and_ranks_share_ties(self):
        steps = [  # device, submitted score, (best, rank, players, new, improved) afterwards
            ("ann", 1000, (1000, 1, 1, True, True)),
            ("bob", 2000, (2000, 1, 2, True, True)),
            ("ann", 1000, (1000, 2, 2, False, False)),
            ("cat", 1000, (1000, 2, 3, True, True)),    # equal to ann: the same rank
            ("ann", 500, (1000, 2, 3, False, False)),   # lower than her best: the best stays
            ("dan", 999, (999, 4, 4, True, True)),      # after bob and the two at 1000
            ("ann", 3000, (3000, 1, 4, False, True)),
            ("bob", 0, (2000, 2, 4, False, False)),
            ("eve", 1000, (1000, 3, 5, True, True)),    # a tie after ann's rise
            ("dan", 999, (999, 5, 5, False, False)),
        ]
        for i, (device, score, expected) in enumerate(steps):
            with self.subTest(step=i, device=device, score=score):
                s = await self.store.submit(device, score, 1000 + i)
                self.assertEqual((s.best, s.rank, s.players, s.new_player, s.improved), expected)
                self.assertEqual(s.tag, player_tag(device))

    async def test_the_top_is_best_first_and_ties_in_the_order_reached(self):
        # cat reaches 700 before ann does; ann's later equal submit does not move her up.
        for device, score, at in [("ann", 500, 10), ("bob", 900, 20), ("cat", 700, 30), ("ann", 700, 40),
                                  ("dan", 700, 35), ("cat", 700, 50), ("eve", 100, 60)]:
            await self.store.submit(device, score, at)
        expected = [("bob", 900), ("cat", 700), ("dan", 700), ("ann", 700), ("eve", 100)]
        self.assertEqual(await self.store.top(10), [(player_tag(d), b) for d, b in expected])
        self.assertEqual(await self.store.top(2), [(player_tag(d), b) for d, b in expected[:2]])
        self.assertEqual(await self.store.players(), 5)

    async def test_an_unknown_device_is_not_stored_when_creating_is_not_allowed(self):
        self.assertIsNone(await self.store.submit("new", 50, 1, create=False))
        self.assertEqual(await self.store.players(), 0)
        self.assertIsNone(await self.store.standing_by_tag(player_tag("new")))
        await self.store.submit("old", 10, 2)
        s = await self.store.submit("old", 20, 3, create=False)
        self.assertEqual((s.best, s.rank, s.players, s.new_player, s.improved), (20, 1, 1, False, True))

    async def test_both_edges_of_the_score_are_kept_exactly(self):
        low = await self.store.submit("low", 0, 1)
        high = await self.store.submit("high", MAX_SCORE, 2)
        self.assertEqual((low.best, high.best), (0, MAX_SCORE))
        self.assertEqual((await self.store.standing_by_tag(low.tag)).rank, 2)
        self.assertEqual(await self.store.top(5), [(player_tag("high"), MAX_SCORE), (player_tag("low"), 0)])
        longest = "d" * 64
        self.assertEqual((await self.store.submit(longest, 5, 3)).tag, player_tag(longest))

    async def test_submits_at_once_keep_the_highest(self):
        rng = random.Random(5)
        scores = {d: [rng.randrange(100000) for _ in range(40)] for d in ("p%d" % i for i in range(25))}
        jobs = [(d, s) for d, ss in scores.items() for s in ss]
        rng.shuffle(jobs)
        await asyncio.gather(*(self.store.submit(d, s, 100 + i) for i, (d, s) in enumerate(jobs)))
        self.assertEqual(await self.store.players(), 25)
        bests = sorted(((max(ss), d) for d, ss in scores.items()), reverse=True)
        for device, ss in scores.items():
            s = await self.store.standing_by_tag(player_tag(device))
            self.assertEqual(s.best, max(ss))
            self.assertEqual(s.rank, 1 + sum(1 for b, _ in bests if b > max(ss)))
        self.assertEqual([b for _, b in await self.store.top(25)], [b for b, _ in bests])

    async def test_what_was_answered_is_there_after_reopening(self):
        answered = {}
        for i in range(50):
            device = "r%d" % (i % 20)
            answered[device] = (await self.store.submit(device, (i * 7919) % 1000, i)).best
        top = await self.store.top(100)
        await self.store.close()
        self.store = await self.open()
        self.assertEqual(await self.store.top(100), top)
        self.assertEqual(await self.store.players(), 20)
        for device, best in answered.items():
            self.assertEqual((await self.store.standing_by_tag(player_tag(device))).best, best)

    async def test_a_second_opening_is_refused_unless_the_store_is_shared(self):
        if self.backend.shared:
            other = await self.open()
            self.assertEqual((await other.submit("x", 5, 1)).players, 1)
            self.assertEqual(await self.store.players(), 1)
            await other.close()
        else:
            with self.assertRaisesRegex(StoreError, "in use by another highscore service"):
                await self.open()
            self.assertEqual((await self.store.submit("x", 5, 1)).players, 1)


for _name, _backend in BACKENDS.items():
    _class = "".join(word.capitalize() for word in _name.split("_")) + "StoreTest"
    globals()[_class] = type(_class, (StoreContract, unittest.IsolatedAsyncioTestCase), {"backend_class": _backend})


class SqliteStoreTest(globals()["SqliteStoreTest"]):
    """What only the file store promises."""

    async def test_files_and_the_folder_made_are_the_players_alone(self):
        await self.store.submit("abc", 1, 1)
        path = self.backend.address[len("sqlite:"):]
        self.assertEqual(os.stat(os.path.dirname(path)).st_mode & 0o777, 0o700)
        for suffix in ("", "-wal", "-shm"):
            if os.path.exists(path + suffix):
                self.assertEqual(os.stat(path + suffix).st_mode & 0o777, 0o600, suffix)

    async def test_an_older_file_gets_tags_and_files_open_to_others_are_narrowed(self):
        import sqlite3
        await self.store.close()
        path = os.path.join(os.path.dirname(self.backend.address[len("sqlite:"):]), "old.db")
        with sqlite3.connect(path) as db:  # the layout of the service before tags
            db.execute("CREATE TABLE players (device TEXT PRIMARY KEY, best INTEGER NOT NULL CHECK (best >= 0),"
                       " reached INTEGER NOT NULL) WITHOUT ROWID")
            db.executemany("INSERT INTO players VALUES (?, ?, ?)", [("ann", 300, 1), ("bob", 200, 2)])
        os.chmod(path, 0o644)
        self.store = await open_store("sqlite:" + path)
        self.assertEqual(os.stat(path).st_mode & 0o777, 0o600)
        self.assertEqual(await self.store.top(5), [(player_tag("ann"), 300), (player_tag("bob"), 200)])
        self.assertEqual((await self.store.submit("bob", 400, 3)).rank, 1)


    async def test_the_log_is_copied_into_the_file_and_starts_again(self):
        # The writer's commits leave their pages in the write-ahead log; the checkpointer's thread
        # copies them into the file, and the log starts again once it passes its limit.
        import sqlite_checkpointer
        path = self.backend.address[len("sqlite:"):]
        with mock.patch.object(sqlite_checkpointer, "LIMIT_PAGES", 64):
            for r in range(80):
                await asyncio.gather(*(self.store.submit("log-%d-%d" % (r, i), i, i) for i in range(100)))
                self.assertLess(os.path.getsize(path + "-wal"), 2 << 20, "after %d rounds of submits" % (r + 1))
        self.assertEqual(await self.store.players(), 8000)


class RedisStoreTest(globals()["RedisStoreTest"]):
    """What only the Redis store promises."""

    async def test_a_server_that_does_not_sync_every_write_is_refused(self):
        for setting, value in (("appendfsync", "everysec"), ("appendonly", "no")):
            with self.subTest(setting=setting):
                redis_servers.command(self.backend.server.port, "CONFIG", "SET", setting, value)
                with self.assertRaisesRegex(StoreError, "does not sync every write"):
                    await self.open()
                redis_servers.command(self.backend.server.port, "CONFIG", "SET", setting,
                                      "always" if setting == "appendfsync" else "yes")

    async def test_a_write_no_replica_confirmed_is_not_acknowledged(self):
        store = await open_store(self.backend.address + "?replicas=1&wait_ms=50")
        try:
            with self.assertRaisesRegex(StoreError, "0 of 1 replicas"):
                await store.submit("abc", 10, 1)
        finally:
            await store.close()
        # Kept all the same (a repeat is harmless: a best only rises).
        self.assertEqual((await self.store.standing_by_tag(player_tag("abc"))).best, 10)

    async def test_a_replica_confirms_each_write(self):
        with tempfile.TemporaryDirectory(prefix="quillory-store-test-") as folder:
            replica = redis_servers.RedisServer(folder, replica_of=self.backend.server.port)
            try:
                store = await open_store(self.backend.address + "?replicas=1&wait_ms=5000")
                try:
                    self.assertEqual((await store.submit("abc", 10, 1)).best, 10)
                finally:
                    await store.close()
                self.assertEqual(redis_servers.command(replica.port, "HGET", "quillory:player:abc", "best"), "10")
            finally:
                replica.stop()

    async def test_a_server_that_went_away_is_a_store_error_and_its_return_is_found(self):
        self.backend.server.kill()
        with self.assertRaises(StoreError):
            await self.store.submit("abc", 10, 1)
        self.backend.server.start()
        self.assertEqual((await self.store.submit("abc", 10, 1)).best, 10)

    async def test_bad_addresses_are_refused_with_one_line(self):
        for address in ("redis://127.0.0.1:x/0", "redis://127.0.0.1:1/0/1", "sentinel://127.0.0.1:1",
                        "redis://127.0.0.1:1/0?replicas=-1", "redis://127.0.0.1:1/0?colour=red"):
            with self.subTest(address=address):
                with self.assertRaises(StoreError) as caught:
                    await open_store(address)
                self.assertNotIn("\n", str(caught.exception))


class ShardedRedisStoreTest(globals()["ShardedRedisStoreTest"]):
    """What only the sharded Redis store promises."""

    def shard_players(self):
        return [redis_servers.command(server.port, "ZCARD", "quillory:bests") for server in self.backend.servers]

    async def test_each_player_is_kept_on_one_shard_and_ranked_over_all(self):
        scores = {"p%d" % i: (i * 7919) % 1000 for i in range(60)}
        for i, (device, score) in enumerate(scores.items()):
            await self.store.submit(device, score, i)
        held = self.shard_players()
        self.assertEqual(sum(held), 60)
        self.assertTrue(all(held), held)  # every shard holds some of them
        for device, score in scores.items():
            s = await self.store.standing_by_tag(player_tag(device))
            self.assertEqual((s.best, s.rank, s.players), (score, 1 + sum(1 for b in scores.values() if b > score), 60))
        # A lower submit keeps the best, and is ranked for that best over every shard.
        low = await self.store.submit("p1", 0, 100)
        self.assertEqual((low.best, low.rank, low.improved), (scores["p1"], 1 + sum(1 for b in scores.values()
                                                                                    if b > scores["p1"]), False))

    async def test_the_shards_named_in_another_order_or_number_are_refused(self):
        await self.store.submit("abc", 10, 1)
        servers = self.backend.servers
        for others in (servers[::-1], servers[:2], servers + [servers[0]]):
            with self.subTest(shards=[s.port for s in others]):
                with self.assertRaises(StoreError) as caught:
                    await open_store(redis_servers.shards_url(others))
                self.assertNotIn("\n", str(caught.exception))
        # A server that held a store of its own cannot become a shard.
        with self.assertRaisesRegex(StoreError, "not shard 1 of 2"):
            with tempfile.TemporaryDirectory(prefix="quillory-store-test-") as folder:
                with redis_servers.RedisServer(folder) as alone:
                    single = await open_store(alone.url)
                    await single.submit("abc", 10, 1)
                    await single.close()
                    await open_store(redis_servers.shards_url([alone, servers[0]]))

    async def test_the_shards_are_found_through_sentinels_too(self):
        await self.store.submit("abc", 10, 1)
        servers = self.backend.servers
        with tempfile.TemporaryDirectory(prefix="quillory-store-test-") as folder:
            sentinels = redis_servers.Sentinels(folder, [s.port for s in servers],
                                                names=["quillory-%d" % i for i in range(len(servers))])
            try:
                store = await open_store(sentinels.url(replicas=0))  # these shards have no replicas
                try:
                    self.assertEqual((await store.submit("abc", 20, 2)).best, 20)
                    self.assertEqual((await store.submit("def", 30, 3)).players, 2)
                    self.assertEqual(await store.top(5), [(player_tag("def"), 30), (player_tag("abc"), 20)])
                finally:
                    await store.close()
                # The same shards named in another order are refused here too.
                sentinels.names.reverse()
                with self.assertRaisesRegex(StoreError, "not shard 1 of 3"):
                    await open_store(sentinels.url(replicas=0))
            finally:
                sentinels.stop()

    async def test_a_shard_that_went_away_is_a_store_error_and_its_return_is_found(self):
        self.backend.servers[1].kill()
        for device in ("a", "b", "c", "d"):  # on any shard: none can be ranked without shard 2
            with self.assertRaises(StoreError):
                await self.store.submit(device, 10, 1)
        self.backend.servers[1].start()
        self.assertEqual((await self.store.submit("abc", 10, 1)).best, 10)
        self.assertEqual(await self.store.players(), sum(self.shard_players()))


class ShardedRedisCountedOnReplicasStoreTest(globals()["ShardedRedisCountedOnReplicasStoreTest"]):
    """What the sharded Redis store promises when replicas count for the other shards."""

    async def test_ranks_count_every_best_acknowledged_before_on_any_shard(self):
        # Each new best is acknowledged once its shard's replica has it, so the next submit's count
        # there (on that replica) sees it: every rank exact, submit after submit.
        bests = []
        for i in range(60):
            score = (i * 7919) % 1000
            s = await self.store.submit("p%d" % i, score, i)
            bests.append(score)
            self.assertEqual((s.rank, s.players), (1 + sum(1 for b in bests if b > score), len(bests)))
        counted = [int(redis_servers.info(r.port, "stats")["total_commands_processed"]) for r in self.backend.replicas]
        self.assertTrue(all(c > 30 for c in counted), counted)  # the replicas counted, not the primaries

    async def test_a_replica_that_cannot_count_leaves_it_to_its_primary(self):
        # Writes need no confirmation here: shard 1's replica is gone.
        store = await open_store(self.backend.counted_on(self.backend.replicas, replicas=0))
        try:
            await store.submit("abc", 10, 1)
            self.backend.replicas[0].kill()
            for i, device in enumerate(("a", "b", "c", "d", "e", "f")):  # on every shard
                self.assertEqual((await store.submit(device, 20 + i, 2)).rank, 1)
            low = await store.submit("low", 0, 3)
            self.assertEqual((low.rank, low.players), (8, 8))
            self.backend.replicas[0].start()
            redis_servers.wait_for_sync(self.backend.replicas[0].port)
            self.assertEqual((await store.submit("abc", 100, 4)).rank, 1)
        finally:
            await store.close()

    async def test_a_replica_that_lost_its_primary_is_not_counted_on(self):
        from redis_store import COUNTER_CHECK_SECONDS, shard_of
        on = {}  # shard: devices kept there
        for i in range(40):
            on.setdefault(shard_of(player_tag("d%d" % i), 3), []).append("d%d" % i)
        # Writes need no confirmation here: shard 1's replica follows a server that is not there.
        store = await open_store(self.backend.counted_on(self.backend.replicas, replicas=0))
        try:
            await store.submit(on[0][0], 10, 1)
            await asyncio.sleep(0.1)  # the replica has it
            redis_servers.command(self.backend.replicas[0].port, "REPLICAOF", "127.0.0.1", str(redis_servers.free_port()))
            await asyncio.sleep(COUNTER_CHECK_SECONDS + 0.1)
            await store.submit(on[1][0], 5, 2)  # asks the replicas' state again
            await asyncio.sleep(0.1)
            await store.submit(on[0][1], 1000, 3)  # not on shard 1's replica now
            below = await store.submit(on[1][1], 500, 4)
            self.assertEqual((below.rank, below.players), (2, 4))
        finally:
            await store.close()

    async def test_a_replica_of_another_shard_or_a_primary_is_refused(self):
        replicas, servers = self.backend.replicas, self.backend.servers
        for named, said in ((replicas[::-1], "not a replica of shard 1 of 3"),
                            ([servers[0]] + replicas[1:], "count_on names one replica of each shard"),
                            (replicas[:2], "count_on names one replica of each shard")):
            with self.subTest(named=[r.port for r in named]):
                with self.assertRaisesRegex(StoreError, said) as caught:
                    await open_store(self.backend.counted_on(named))
                self.assertNotIn("\n", str(caught.exception))
        with tempfile.TemporaryDirectory(prefix="quillory-store-test-") as folder:
            with redis_servers.RedisServer(folder) as alone:
                with self.assertRaisesRegex(StoreError, "is not a replica"):
                    await open_store(self.backend.counted_on([alone] + replicas[1:]))


if __name__ == "__main__":
    unittest.main(verbosity=1)
