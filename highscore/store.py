"""What the highscore service needs of a store, and how a store is opened from its address.

The handlers speak the game's protocol and call only `Store`; each store (SQLite embedded, Redis
for more than one process or machine) is an adapter behind it, and the contract tests
(tests/test_store_contract.py) run the same table against every one of them.

Rules every store keeps:
- A device's best only rises: `submit` keeps max(old best, score), atomically, whatever other
  submits run at the same moment, in this process or another.
- `submit` returns only once the new best is durable: a crash of the service (or of the store's
  server) after it returned never loses it.
- rank = 1 + the number of players whose best is strictly higher, so equal bests share a rank and
  the next one skips (1, 2, 2, 4).
- Equal bests are listed in the order they were reached (the now_ms of the submit that first set
  that best).
- A player is seen by the public under a tag (`player_tag`), never under the device identifier,
  which is all a submit needs to post for that device.

Addresses (`--store`):
    sqlite:PATH                 the embedded store, one file (one service process holds it):
                                sqlite_store.py
    redis://HOST:PORT/DB        a Redis server (any number of service processes share it):
                                redis_store.py, whose `async open_store(address)` returns its Store
    redis://HOST:PORT,HOST:PORT,.../DB
                                the players shared out over several Redis servers (shards)
    sentinel://HOST:PORT,HOST:PORT,.../NAME[,NAME...]/DB
                                the Redis primary (or the shards' primaries) that these sentinels
                                name (redis_store.py)
"""

import dataclasses
import hashlib
import os
import time


class StoreError(Exception):
    """The store cannot be opened or cannot do what was asked just now; the text says why in one
    line."""


@dataclasses.dataclass(frozen=True)
class Standing:
    """Where one player stands, as of the moment the store answered."""
    tag: str            # the player's public tag
    best: int           # the player's best score
    rank: int           # 1 + the number of players with a strictly higher best
    players: int        # number of players with a best
    new_player: bool    # this submit created the player
    improved: bool      # this submit raised the best (also true for a new player)


class Store:
    """One store of best scores. Scores are ints from 0 to 2147483647; devices are texts of 1 to
    64 of A-Z a-z 0-9 . _ : - (the handlers check both before they call)."""

    async def submit(self, device, score, now_ms, create=True):
        """Keeps max(old best, score) as the device's best, reached at now_ms when it rose, and
        returns the device's Standing once that best is durable. With create=False an unknown
        device is not stored and None is returned (the caller's limit on new players). Raises
        StoreError when the store cannot take the write (nothing was acknowledged)."""
        raise NotImplementedError

    async def standing_by_tag(self, tag):
        """The Standing of the player with this public tag (new_player and improved false), or
        None when no player has it."""
        raise NotImplementedError

    async def top(self, limit):
        """The best `limit` players as (tag, best) pairs, best first; equal bests in the order
        they were reached."""
        raise NotImplementedError

    async def players(self):
        """The number of players with a best."""
        raise NotImplementedError

    async def close(self):
        """Finishes the submits under way, then lets go of the store (and its lock)."""
        raise NotImplementedError


def player_tag(device):
    """The public tag of a device: 16 hex digits of a digest, the same in every store, from which
    the identifier cannot be found again."""
    return hashlib.sha256(b"quillory-player:" + device.encode("utf-8", "replace")).hexdigest()[:16]


def now_ms():
    return int(time.time() * 1000)


FILE_NAME = "highscore.db"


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


def default_address(environ=None):
    """sqlite: and highscore.db in the game's data folder."""
    return "sqlite:" + os.path.join(data_folder(environ), FILE_NAME)


def shared_by_processes(address):
    """Whether several service processes may serve one store at this address."""
    return address.startswith(("redis://", "sentinel://"))


async def open_store(address):
    """The store at `address` (sqlite:PATH, redis://HOST:PORT[,...]/DB or sentinel://...), opened and ready. Raises
    StoreError with one line when it cannot be opened (a bad address, a file another service
    holds, a server that does not answer)."""
    if address.startswith("sqlite:"):
        path = address[len("sqlite:"):]
        if not path:
            raise StoreError("sqlite: needs a file, as in sqlite:/path/highscore.db")
        from sqlite_store import SqliteStore
        return await SqliteStore.open(path)
    if address.startswith(("redis://", "sentinel://")):
        try:
            import redis_store
        except ImportError as e:
            raise StoreError("the Redis store is not available here (%s)" % e) from None
        return await redis_store.open_store(address)
    raise StoreError("unknown store address %r: use sqlite:PATH, redis://HOST:PORT/DB or "
                     "sentinel://HOST:PORT,HOST:PORT/NAME/DB" % address[:80])
