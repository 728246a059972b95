"""Checkpoints of the SQLite store's write-ahead log, off the writer's thread.

SQLite's own automatic checkpoint runs inside the commit that takes the log past its threshold:
that commit then also copies a thousand pages into the database file and syncs it, tens of
milliseconds with millions of players, and every submit waiting for that commit waits with it.
The writer's connection has it off (wal_autocheckpoint=0); a `Checkpointer` copies the log on a
thread and a connection of its own, with passive checkpoints, which never hold up a commit.

SQLite starts the log again from its beginning only at a commit whose transaction began with every
page of the log copied. Under steady load a pass rarely ends in the gap between two commits, so
the log could grow without end: once it holds more than LIMIT_PAGES, `before_transaction()` has the
writer wait for a pass that started after its last commit (one pass's worth of copying), and the
commit that follows starts the log again.
"""

import sqlite3
import sys
import threading
import time

LIMIT_PAGES = 8192        # 32 MiB of log with 4 KiB pages
PAUSE_SECONDS = 0.005     # between passes: a page written again meanwhile is copied once
WAIT_SECONDS = 1.0        # the longest the writer waits for a pass


class Checkpointer:
    def __init__(self, db):
        """`db`: a connection of its own to the store's file, used on the checkpointer's thread only."""
        self._db = db
        self._changed = threading.Condition()
        self._commits = 0        # commits the writer told of
        self._copied = 0         # commits whose pages the last finished pass copied
        self._log_pages = 0      # pages in the log at the last pass
        self._waiting = False    # the writer waits for a pass
        self._stopping = False
        self._thread = threading.Thread(target=self._run, name="checkpointer", daemon=True)
        self._thread.start()

    def committed(self):
        """The writer has committed a transaction."""
        with self._changed:
            self._commits += 1
            self._changed.notify_all()

    def before_transaction(self):
        """The writer is about to begin a transaction: it waits for a pass when the log is long."""
        with self._changed:
            if self._log_pages <= LIMIT_PAGES:
                return
            commits = self._commits
            self._waiting = True
            self._changed.notify_all()
            self._changed.wait_for(lambda: self._copied >= commits or self._stopping, WAIT_SECONDS)
            self._waiting = False

    def stop(self):
        with self._changed:
            self._stopping = True
            self._changed.notify_all()
        self._thread.join()
        self._db.close()

    def _run(self):
        while True:
            with self._changed:
                self._changed.wait_for(lambda: self._commits > self._copied or self._stopping)
                if self._stopping:
                    return
                commits = self._commits
            log_pages = self._log_pages
            try:
                _, log_pages, _ = self._db.execute("PRAGMA wal_checkpoint(PASSIVE)").fetchone()
            except sqlite3.DatabaseError as e:
                # The log keeps the pages; a later pass tries again.
                print("highscore: a checkpoint failed (%s)" % e, file=sys.stderr, flush=True)
                time.sleep(1.0)
            with self._changed:
                self._copied = commits
                self._log_pages = log_pages
                self._changed.notify_all()
                self._changed.wait_for(lambda: self._waiting or self._stopping, PAUSE_SECONDS)
