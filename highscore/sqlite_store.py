"""The embedded store: every player's best in one SQLite file, held by one service process.

    players(device TEXT PRIMARY KEY, best INTEGER NOT NULL, reached INTEGER NOT NULL, tag TEXT)
    players_by_best ON players(best DESC, reached, device)
    players_by_tag  ON players(tag) UNIQUE

`reached` is the time (ms since the epoch) the best was first reached, `tag` the player's public
tag. A file of an older service (without tags) gets its tags when it is first opened.

Durability: submits wait in a queue for one writer thread, which commits all that are waiting in
one transaction (group commit) with SQLite's full sync, and only then hands their standings back;
so a 200 goes out only for a best that is on the disk, and a busy service pays one sync for many
submits.

One process at a time: the file is locked (flock) for as long as the store is open, so a second
service on the same file refuses to start instead of answering with ranks of its own. That makes
this process the one writer, and the ranks are kept in memory (ranks.py): O(log n) per rank,
built from the file's index at start. The folder the store makes is 0700 and its files 0600,
whoever made them (an existing file open to others is narrowed).
"""

import asyncio
import errno
import fcntl
import os
import queue
import sqlite3
import sys
import threading
import time

from ranks import ScoreRanks
from sqlite_checkpointer import Checkpointer
from store import Standing, Store, StoreError, player_tag

SCHEMA = (
    "CREATE TABLE IF NOT EXISTS players ("
    " device TEXT PRIMARY KEY,"
    " best INTEGER NOT NULL CHECK (best >= 0),"
    " reached INTEGER NOT NULL,"
    " tag TEXT"
    ") WITHOUT ROWID",
    "CREATE INDEX IF NOT EXISTS players_by_best ON players(best DESC, reached, device)",
)
TAG_INDEX = "CREATE UNIQUE INDEX IF NOT EXISTS players_by_tag ON players(tag)"
BATCH = 2000  # submits per transaction at most
LOOKUP = 500  # devices looked up per statement
LINGER_SECONDS = 0.001


def _narrow(path):
    """Makes an existing file the owner's alone (0600 at most)."""
    try:
        mode = os.stat(path).st_mode
    except FileNotFoundError:
        return
    if mode & 0o077:
        os.chmod(path, mode & 0o600)


def _make_folder(folder):
    """Creates the folder and any missing parent as 0700; an existing folder is left as it is."""
    missing = []
    while folder and not os.path.isdir(folder):
        missing.append(folder)
        folder = os.path.dirname(folder)
    for path in reversed(missing):
        try:
            os.mkdir(path, 0o700)
        except FileExistsError:
            pass
        os.chmod(path, 0o700)  # mkdir's mode passes through the umask


def _connect(path):
    db = sqlite3.connect(path, isolation_level=None, check_same_thread=False)  # autocommit
    db.execute("PRAGMA busy_timeout=5000")
    db.execute("PRAGMA cache_size=-65536")  # KiB
    return db


class SqliteStore(Store):
    """Open with `await SqliteStore.open(path)`."""

    @classmethod
    async def open(cls, path):
        # Reading every best for the ranks takes seconds with millions of players: off the loop.
        return await asyncio.get_running_loop().run_in_executor(None, cls, path)

    def __init__(self, path):
        self.path = os.path.abspath(path)
        # SQLite makes -wal and -shm beside the file with the process's umask: the player's alone.
        os.umask(os.umask(0o077) | 0o077)
        try:
            _make_folder(os.path.dirname(self.path))
            self._lock_fd = os.open(self.path, os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o600)
        except OSError as e:
            raise StoreError("cannot open %s: %s" % (self.path, e.strerror or e)) from None
        try:
            fcntl.flock(self._lock_fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError as e:
            os.close(self._lock_fd)
            if e.errno in (errno.EWOULDBLOCK, errno.EAGAIN):
                raise StoreError("%s is in use by another highscore service" % self.path) from None
            raise StoreError("cannot lock %s: %s" % (self.path, e.strerror or e)) from None
        try:
            for suffix in ("", "-wal", "-shm"):
                _narrow(self.path + suffix)
            self._db = _connect(self.path)
            self._db.execute("PRAGMA journal_mode=WAL")
            for statement in SCHEMA:
                self._db.execute(statement)
            self._add_tags()
            writer_db = _connect(self.path)
            # A commit is on the disk when it returns: the reply that follows it may promise it.
            writer_db.execute("PRAGMA synchronous=FULL")
            writer_db.execute("PRAGMA wal_autocheckpoint=0")  # the checkpointer's thread copies the log
            checkpoint_db = _connect(self.path)
            checkpoint_db.execute("PRAGMA synchronous=FULL")
            self._ranks = ScoreRanks(best for (best,) in self._db.execute("SELECT best FROM players ORDER BY best"))
        except sqlite3.DatabaseError as e:
            self._release()
            raise StoreError("cannot open %s: %s" % (self.path, e)) from None
        self._ranks_lock = threading.Lock()
        self._queue = queue.SimpleQueue()
        self._closed = False
        self._checkpointer = Checkpointer(checkpoint_db)
        self._writer = threading.Thread(target=self._write, args=(writer_db,), name="writer", daemon=True)
        self._writer.start()

    def _add_tags(self):
        """Gives every player of an older file (no tag column) its tag, in one transaction."""
        columns = [row[1] for row in self._db.execute("PRAGMA table_info(players)")]
        self._db.execute("BEGIN IMMEDIATE")
        try:
            if "tag" not in columns:
                self._db.execute("ALTER TABLE players ADD COLUMN tag TEXT")
            self._db.create_function("player_tag", 1, player_tag, deterministic=True)
            self._db.execute("UPDATE players SET tag = player_tag(device) WHERE tag IS NULL")
            self._db.execute(TAG_INDEX)
            self._db.execute("COMMIT")
        except BaseException:
            self._db.execute("ROLLBACK")
            raise

    def _release(self):
        if self._lock_fd is not None:
            os.close(self._lock_fd)  # after SQLite's own handles: closing it drops the file's locks
            self._lock_fd = None

    # Writes: one thread, one transaction for everything waiting.

    async def submit(self, device, score, now_ms, create=True):
        if self._closed:
            raise StoreError("the store is closed")
        loop = asyncio.get_running_loop()
        done = loop.create_future()
        self._queue.put((device, score, now_ms, create, loop, done))
        return await done

    def _write(self, db):
        last = 1  # the size of the batch before
        while True:
            item = self._queue.get()
            if item is None:
                break
            batch = [item]
            stopping = False
            # Under load a commit's sync costs milliseconds whatever it holds: the submits of the
            # clients just answered are waited for a moment, so that they share the next one.
            until = time.monotonic() + (LINGER_SECONDS if last > 1 else 0.0)
            while len(batch) < BATCH:
                try:
                    wait = until - time.monotonic() if len(batch) < last else 0.0
                    item = self._queue.get(timeout=wait) if wait > 0 else self._queue.get_nowait()
                except queue.Empty:
                    break
                if item is None:
                    stopping = True
                    break
                batch.append(item)
            last = len(batch)
            self._checkpointer.before_transaction()
            self._commit(db, batch)
            self._checkpointer.committed()
            if stopping:
                break
        self._checkpointer.stop()
        try:
            db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        except sqlite3.DatabaseError:
            pass
        db.close()

    def _commit(self, db, batch):
        """Applies the batch in one transaction, then answers every submit in it."""
        changes = []   # (old best or None, new best) for the ranks, in order
        results = []   # per submit: (tag, best, new_player, improved) or None
        try:
            db.execute("BEGIN IMMEDIATE")
            devices = list({item[0] for item in batch})
            known = {}  # device -> (best, tag), as the batch leaves it so far
            for i in range(0, len(devices), LOOKUP):
                part = devices[i:i + LOOKUP]
                known.update((d, (b, t)) for d, b, t in db.execute(
                    "SELECT device, best, tag FROM players WHERE device IN (%s)" % ",".join("?" * len(part)), part))
            inserts, updates = {}, {}  # device -> its row's new values
            for device, score, now, create, _, _ in batch:
                entry = known.get(device)
                if entry is None:
                    if not create:
                        results.append(None)
                        continue
                    tag = player_tag(device)
                    known[device] = (score, tag)
                    inserts[device] = (device, score, now, tag)
                    changes.append((None, score))
                    results.append((tag, score, True, True))
                elif score > entry[0]:
                    known[device] = (score, entry[1])
                    if device in inserts:
                        inserts[device] = (device, score, now, entry[1])
                    else:
                        updates[device] = (score, now, device)
                    changes.append((entry[0], score))
                    results.append((entry[1], score, False, True))
                else:
                    results.append((entry[1], entry[0], False, False))
            db.executemany("INSERT INTO players (device, best, reached, tag) VALUES (?, ?, ?, ?)", inserts.values())
            db.executemany("UPDATE players SET best = ?, reached = ? WHERE device = ?", updates.values())
            db.execute("COMMIT")
        except sqlite3.DatabaseError as e:
            if db.in_transaction:
                db.execute("ROLLBACK")
            print("highscore: cannot store %d submits (%s)" % (len(batch), e), file=sys.stderr, flush=True)
            error = StoreError("the scores cannot be stored just now")
            _hand_back(batch, [error] * len(batch))
            return
        with self._ranks_lock:
            for old, new in changes:
                self._ranks.replace(old, new)
            players = len(self._ranks)
            standings = [None if r is None else Standing(r[0], r[1], self._ranks.rank_of(r[1]), players, r[2], r[3])
                         for r in results]
        _hand_back(batch, standings)

    # Reads, on the caller's thread: an indexed look-up each, never a scan.

    async def standing_by_tag(self, tag):
        row = self._db.execute("SELECT best, tag FROM players WHERE tag = ?", (tag,)).fetchone()
        if row is None:
            return None
        with self._ranks_lock:
            return Standing(row[1], row[0], self._ranks.rank_of(row[0]), len(self._ranks), False, False)

    async def top(self, limit):
        return self._db.execute(
            "SELECT tag, best FROM players ORDER BY best DESC, reached, device LIMIT ?", (limit,)).fetchall()

    async def players(self):
        with self._ranks_lock:
            return len(self._ranks)

    async def close(self):
        if self._closed:
            return
        self._closed = True
        self._queue.put(None)
        await asyncio.get_running_loop().run_in_executor(None, self._writer.join)
        self._db.close()
        self._release()

    # Tools and benchmarks.

    def add_many(self, rows):
        """Bulk load of (device, best, reached) rows in one transaction, before the store serves;
        the ranks are built again after it."""
        self._db.execute("BEGIN")
        try:
            self._db.executemany("INSERT INTO players (device, best, reached, tag) VALUES (?, ?, ?, ?)",
                                 ((d, b, r, player_tag(d)) for d, b, r in rows))
            self._db.execute("COMMIT")
        except BaseException:
            self._db.execute("ROLLBACK")
            raise
        ranks = ScoreRanks(best for (best,) in self._db.execute("SELECT best FROM players ORDER BY best"))
        with self._ranks_lock:
            self._ranks = ranks


def _hand_back(batch, outcomes):
    """Gives each submit of the batch its standing (or error): one wake-up of each event loop for
    the whole batch (a wake-up is a system call on each side)."""
    by_loop = {}
    for (*_, loop, done), outcome in zip(batch, outcomes):
        by_loop.setdefault(loop, []).append((done, outcome))
    for loop, answers in by_loop.items():
        loop.call_soon_threadsafe(_answer, answers)


def _answer(answers):
    for done, outcome in answers:
        if done.done():
            continue
        if isinstance(outcome, BaseException):
            done.set_exception(outcome)
        else:
            done.set_result(outcome)
