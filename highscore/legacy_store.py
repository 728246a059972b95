"""Where the highscore service keeps each device's best score.

The service talks to its store only through the few operations of `Store`, so that a deployment
past one machine can put a database server behind the same operations. `SqliteStore` keeps
everything in one SQLite file:

    players(device TEXT PRIMARY KEY, best INTEGER NOT NULL, reached INTEGER NOT NULL)
    players_by_best ON players(best DESC, reached, device)

`best` is the device's best score, `reached` the time (ms since the epoch) it was first reached;
the index serves the page's list of best scores in order, and `all_scores` in score order when the
service rebuilds its ranks at start. Every statement is parameterised.

Writes go behind: `save_best` hands the new best to a writer thread, which commits whatever has
gathered in one transaction and runs SQLite's checkpoints, so that no request waits for the disk
(a checkpoint of a large file takes over 10 ms). Until its commit a new best is served from a
small table of pending writes, so every read sees it at once. A crash can lose the last few
milliseconds of new bests; the game sends its best score with every submit, so the next submit
puts it back. A clean stop commits everything first.
"""

import os
import queue
import sqlite3
import sys
import threading
import time

SCHEMA = (
    "CREATE TABLE IF NOT EXISTS players ("
    " device TEXT PRIMARY KEY,"
    " best INTEGER NOT NULL CHECK (best >= 0),"
    " reached INTEGER NOT NULL"
    ") WITHOUT ROWID",
    "CREATE INDEX IF NOT EXISTS players_by_best ON players(best DESC, reached, device)",
)
UPSERT = ("INSERT INTO players (device, best, reached) VALUES (?, ?, ?) "
          "ON CONFLICT (device) DO UPDATE SET best = excluded.best, reached = excluded.reached "
          "WHERE excluded.best > players.best")
FILE_NAME = "highscore.db"
BATCH = 2000  # writes per transaction at most
RETRY_SECONDS = 1.0
STOP_ATTEMPTS = 3  # a failing write is given up on at a stop after this many tries


class StoreError(Exception):
    """The store cannot be opened."""


def data_folder(environ=None):
    """The game's data folder, by the game's own rule: $QUILLORY_DATA_DIR when set and not empty,
    else $XDG_DATA_HOME/quillory when XDG_DATA_HOME is an absolute path, else
    $HOME/.local/share/quillory. Raises StoreError when none can be found."""
    env = os.environ if environ is None else environ
    if env.get("QUILLORY_DATA_DIR"):
        return env["QUILLORY_DATA_DIR"]
    xdg = env.get("XDG_DATA_HOME", "")
    if xdg.startswith("/"):
        return os.path.join(xdg, "quillory")
    if env.get("HOME"):
        return os.path.join(env["HOME"], ".local", "share", "quillory")
    raise StoreError("no data folder: neither QUILLORY_DATA_DIR, XDG_DATA_HOME nor HOME is set")


def default_path(environ=None):
    return os.path.join(data_folder(environ), FILE_NAME)


def now_ms():
    return int(time.time() * 1000)


class Store:
    """What the service needs of a store. Scores are ints >= 0; devices are short texts."""

    def all_scores(self):
        """Every stored best score, in ascending order (an iterable of ints)."""
        raise NotImplementedError

    def best_of(self, device):
        """The device's best score, or None when it has none."""
        raise NotImplementedError

    def save_best(self, device, score, reached_ms):
        """Records score as the device's best (the caller has checked that it is better); seen by
        every later read."""
        raise NotImplementedError

    def top(self, limit):
        """The best `limit` players as (device, best) pairs, best first; among equal scores the
        one that reached it first comes first."""
        raise NotImplementedError

    def close(self):
        """Stores every write made so far, then lets go of the store."""


def _connect(path):
    db = sqlite3.connect(path, isolation_level=None, check_same_thread=False)  # autocommit
    db.execute("PRAGMA busy_timeout=5000")
    db.execute("PRAGMA cache_size=-65536")  # KiB
    return db


class SqliteStore(Store):
    def __init__(self, path):
        try:
            os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
            self._db = _connect(path)
            self._db.execute("PRAGMA journal_mode=WAL")
            # With WAL, NORMAL never loses a commit when the process dies; only a power cut can
            # take the last commits back, and it never leaves a broken file.
            self._db.execute("PRAGMA synchronous=NORMAL")
            for statement in SCHEMA:
                self._db.execute(statement)
            writer_db = _connect(path)
            writer_db.execute("PRAGMA synchronous=NORMAL")
        except sqlite3.DatabaseError as e:
            raise StoreError("cannot open %s: %s" % (path, e)) from None
        self.path = path
        self._pending = {}  # device -> (best, reached) not yet committed
        self._lock = threading.Lock()
        self._queue = queue.SimpleQueue()
        self._writer = threading.Thread(target=self._write, args=(writer_db,), name="writer", daemon=True)
        self._writer.start()

    # Reads, on the service's thread.

    def all_scores(self):
        # Walks players_by_best backwards: no sort of its own. Used at start, with nothing pending.
        for (best,) in self._db.execute("SELECT best FROM players ORDER BY best"):
            yield best

    def best_of(self, device):
        with self._lock:
            pending = self._pending.get(device)
        if pending is not None:
            return pending[0]
        # Not pending: committed before the writer dropped it from the table, so this read sees it.
        row = self._db.execute("SELECT best FROM players WHERE device = ?", (device,)).fetchone()
        return None if row is None else row[0]

    def top(self, limit):
        # The pending bests first, the table after: a best the writer commits in between is then
        # in one or the other (read the other way round, it could be in neither).
        with self._lock:
            pending = list(self._pending.items())
        rows = {device: (best, reached) for device, best, reached in self._db.execute(
            "SELECT device, best, reached FROM players ORDER BY best DESC, reached, device LIMIT ?", (limit,))}
        # Bests only rise: whoever is in the top now was in the committed top or is pending.
        for device, entry in pending:
            if device not in rows or rows[device][0] < entry[0]:
                rows[device] = entry
        ordered = sorted(rows.items(), key=lambda item: (-item[1][0], item[1][1], item[0]))
        return [(device, best) for device, (best, _) in ordered[:limit]]

    # Writes.

    def save_best(self, device, score, reached_ms):
        with self._lock:
            self._pending[device] = (score, reached_ms)
        self._queue.put((device, score, reached_ms))

    def _write(self, db):
        stopping = False
        while not stopping:
            item = self._queue.get()
            batch = []
            while item is not None:
                batch.append(item)
                if len(batch) == BATCH:
                    break
                try:
                    item = self._queue.get_nowait()
                except queue.Empty:
                    break
            stopping = item is None
            attempts = 0
            while batch:
                try:
                    db.execute("BEGIN IMMEDIATE")
                    db.executemany(UPSERT, batch)
                    db.execute("COMMIT")
                except sqlite3.DatabaseError as e:
                    if db.in_transaction:
                        db.execute("ROLLBACK")
                    attempts += 1
                    if stopping and attempts == STOP_ATTEMPTS:
                        print("highscore: %d new bests not stored (%s)" % (len(batch), e), file=sys.stderr, flush=True)
                        break
                    print("highscore: cannot store scores (%s); trying again" % e, file=sys.stderr, flush=True)
                    time.sleep(RETRY_SECONDS)
                    continue
                with self._lock:
                    for device, score, reached in batch:
                        if self._pending.get(device) == (score, reached):
                            del self._pending[device]
                batch = []
        try:
            db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        except sqlite3.DatabaseError:
            pass
        db.close()

    def add_many(self, rows):
        """Bulk load of (device, best, reached) rows in one transaction; for benchmarks and tools,
        on a store that serves nothing yet."""
        self._db.execute("BEGIN")
        try:
            self._db.executemany("INSERT INTO players (device, best, reached) VALUES (?, ?, ?)", rows)
            self._db.execute("COMMIT")
        except BaseException:
            self._db.execute("ROLLBACK")
            raise

    def close(self):
        self._queue.put(None)
        self._writer.join()
        self._db.close()
