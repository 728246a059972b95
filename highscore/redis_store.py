"""The Redis store: every player's best in one sorted set, for any number of service processes.

    redis://HOST:PORT/DB[?replicas=N&wait_ms=MS]
    sentinel://HOST:PORT,HOST:PORT,.../NAME/DB[?replicas=N&wait_ms=MS]

Keys (under the prefix "quillory:"):

    bests           sorted set: score = the best, member = order key + device
    player:<device> hash: best, reached (ms), order, tag
    tags            hash: public tag -> device
    order           counter: one step for every new best

The order key is 15 digits that fall as the counter rises, so that among equal bests a reverse
range (best first) lists the one reached first first. Rank = 1 + ZCOUNT of the bests strictly
above: equal bests share a rank. One submit is one server-side script, so a lower score never
lowers a best and two processes never interleave a read and a write.

Durable acknowledgements: the server must keep its append-only file with `appendfsync always`
(Redis then syncs the file before it sends any reply), and the store refuses a server that does
not. Redis 7.0 has no WAITAOF; it has WAIT, which confirms that N replicas received the write
(held in their memory, not known to be on their disks). With replicas=N every submit is followed
by WAIT N in the same round trip, and a submit that fewer replicas confirmed within wait_ms is
not acknowledged (the caller answers it as a failure; the best may still have been kept, and a
repeat is harmless because a best only rises). Sentinel URLs default to replicas=1, so that the
replica a failover promotes already holds every acknowledged best.
"""

import asyncio
import itertools
import socket
from urllib.parse import parse_qs, urlsplit

import redis.asyncio as aioredis
from redis.asyncio.sentinel import Sentinel
from redis.exceptions import RedisError, ResponseError

PREFIX = "quillory:"
ORDER_DIGITS = 15  # below 2^53, so the script's numbers stay exact
DEFAULT_WAIT_MS = 1000
POOL_SIZE = 128  # connections per process at most; a request beyond that waits for one

# KEYS: bests, player row, tags, order counter. ARGV: device, score, now_ms, tag (for a new player).
# Returns {best, rank, players, tag, new best (0/1), new player (0/1)}.
SUBMIT = """
local row = redis.call('HMGET', KEYS[2], 'best', 'order', 'tag')
local score = tonumber(ARGV[2])
local best, tag = tonumber(row[1]), row[3]
local improved, fresh = 0, 0
if best == nil or score > best then
  local order = redis.call('INCR', KEYS[4])
  if best ~= nil then
    redis.call('ZREM', KEYS[1], string.format('%015d', 999999999999999 - tonumber(row[2])) .. ARGV[1])
  else
    tag = ARGV[4]
    redis.call('HSET', KEYS[3], tag, ARGV[1])
    fresh = 1
  end
  redis.call('ZADD', KEYS[1], score, string.format('%015d', 999999999999999 - order) .. ARGV[1])
  redis.call('HSET', KEYS[2], 'best', score, 'reached', ARGV[3], 'order', order, 'tag', tag)
  best, improved = score, 1
end
local higher = redis.call('ZCOUNT', KEYS[1], '(' .. best, '+inf')
return {best, higher + 1, redis.call('ZCARD', KEYS[1]), tag, improved, fresh}
"""

# KEYS: bests, tags. ARGV: tag. Returns {} for an unknown tag, else {best, rank, players, device}.
BY_TAG = """
local device = redis.call('HGET', KEYS[2], ARGV[1])
if not device then return {} end
local best = tonumber(redis.call('HGET', KEYS[3] .. device, 'best'))
local higher = redis.call('ZCOUNT', KEYS[1], '(' .. best, '+inf')
return {best, higher + 1, redis.call('ZCARD', KEYS[1]), device}
"""


class RedisStoreError(Exception):
    """The Redis store cannot be opened as asked."""


def order_member(order, device):
    """The sorted-set member of a device whose best was the order-th reached."""
    return "%0*d%s" % (ORDER_DIGITS, 10 ** ORDER_DIGITS - 1 - order, device)


def device_of(member):
    return member[ORDER_DIGITS:]


def parse_url(url):
    """(kind, address, options) of a redis:// or sentinel:// store address; RedisStoreError when
    it is not one."""
    parts = urlsplit(url)
    query = {k: v[-1] for k, v in parse_qs(parts.query, keep_blank_values=True).items()}
    unknown = set(query) - {"replicas", "wait_ms"}
    if unknown:
        raise RedisStoreError("unknown store option %s in %s" % (", ".join(sorted(unknown)), url))
    try:
        replicas = int(query.get("replicas", "1" if parts.scheme == "sentinel" else "0"))
        wait_ms = int(query.get("wait_ms", str(DEFAULT_WAIT_MS)))
    except ValueError:
        raise RedisStoreError("replicas and wait_ms must be whole numbers in %s" % url) from None
    if replicas < 0 or wait_ms <= 0:
        raise RedisStoreError("replicas must be 0 or more and wait_ms above 0 in %s" % url)
    path = [p for p in parts.path.split("/") if p]
    try:
        if parts.scheme == "redis":
            if len(path) > 1:
                raise ValueError
            address = (parts.hostname or "127.0.0.1", parts.port or 6379, int(path[0]) if path else 0)
        elif parts.scheme == "sentinel":
            if not 1 <= len(path) <= 2:
                raise ValueError
            sentinels = []
            for hostport in parts.netloc.split(","):
                host, _, port = hostport.rpartition(":")
                sentinels.append((host or "127.0.0.1", int(port)))
            address = (sentinels, path[0], int(path[1]) if len(path) == 2 else 0)
        else:
            raise ValueError
    except ValueError:
        raise RedisStoreError("not a Redis store address: %s (redis://HOST:PORT/DB or "
                              "sentinel://HOST:PORT,HOST:PORT/NAME/DB)" % url) from None
    return parts.scheme, address, {"replicas": replicas, "wait_ms": wait_ms}


class RedisStore:
    """Opened with `await RedisStore.open(url, tag_of)`; `tag_of(device)` names a new player's public
    tag."""

    def __init__(self, client, replicas, wait_ms, tag_of, where):
        self._client = client
        self._replicas = replicas
        self._wait_ms = wait_ms
        self._tag_of = tag_of
        self.where = where
        self._submit = client.register_script(SUBMIT)
        self._by_tag = client.register_script(BY_TAG)
        # redis-py's pools refuse a request past their size instead of making it wait.
        self._slots = asyncio.Semaphore(POOL_SIZE)
        self._bests = PREFIX + "bests"
        self._tags = PREFIX + "tags"
        self._order = PREFIX + "order"

    @classmethod
    async def open(cls, url, tag_of):
        kind, address, options = parse_url(url)
        common = {"decode_responses": True, "max_connections": POOL_SIZE, "socket_timeout": 5,
                  "socket_connect_timeout": 2, "health_check_interval": 0}
        if kind == "redis":
            host, port, db = address
            client = aioredis.Redis(host=host, port=port, db=db, **common)
            where = "redis://%s:%d/%d" % (host, port, db)
        else:
            sentinels, name, db = address
            sentinel = Sentinel(sentinels, socket_timeout=1, socket_connect_timeout=1)
            client = sentinel.master_for(name, db=db, **common)
            where = "sentinel://%s/%s/%d" % (",".join("%s:%d" % s for s in sentinels), name, db)
        store = cls(client, options["replicas"], options["wait_ms"], tag_of, where)
        try:
            await store._check_durable()
        except BaseException:
            await client.close()
            raise
        return store

    async def _check_durable(self):
        try:
            config = await self._client.config_get("append*")
        except ResponseError:  # CONFIG renamed away, as managed servers do: their operator vouches
            return
        except RedisError as e:
            raise RedisStoreError("cannot reach %s: %s" % (self.where, e)) from None
        if config.get("appendonly") != "yes" or config.get("appendfsync") != "always":
            raise RedisStoreError(
                "%s does not sync every write to its append-only file (needs appendonly yes, "
                "appendfsync always; it has appendonly %s, appendfsync %s)" % (
                    self.where, config.get("appendonly"), config.get("appendfsync")))

    async def submit(self, device, score, now_ms):
        """(best, rank, players, tag, improved, new player) after keeping score if it beats the
        device's best; returns once the best is durable (and on `replicas` replicas)."""
        keys = [self._bests, PREFIX + "player:" + device, self._tags, self._order]
        args = [device, score, now_ms, self._tag_of(device)]
        async with self._slots:
            if not self._replicas:
                reply = await self._submit(keys, args)
            else:
                async with self._client.pipeline(transaction=False) as pipe:
                    await self._submit(keys, args, client=pipe)
                    pipe.execute_command("WAIT", self._replicas, self._wait_ms)
                    reply, confirmed = await pipe.execute()
        if self._replicas and confirmed < self._replicas:
                raise RedisError("%d of %d replicas confirmed the write in %d ms" % (
                    confirmed, self._replicas, self._wait_ms))
        best, rank, players, tag, improved, fresh = reply
        return int(best), int(rank), int(players), tag, bool(improved), bool(fresh)

    async def standing_by_tag(self, tag):
        """(best, rank, players, device) of the player with this public tag, or None."""
        async with self._slots:
            reply = await self._by_tag([self._bests, self._tags, PREFIX + "player:"], [tag])
        if not reply:
            return None
        best, rank, players, device = reply
        return int(best), int(rank), int(players), device

    async def top(self, limit):
        """[(tag, best)], best first; equal bests in the order they were reached."""
        async with self._slots:
            rows = await self._client.zrevrange(self._bests, 0, limit - 1, withscores=True)
            if not rows:
                return []
            async with self._client.pipeline(transaction=False) as pipe:
                for member, _ in rows:
                    pipe.hget(PREFIX + "player:" + device_of(member), "tag")
                tags = await pipe.execute()
        return [(tag, int(best)) for tag, (_, best) in zip(tags, rows)]

    async def players(self):
        async with self._slots:
            return int(await self._client.zcard(self._bests))

    async def close(self):
        await self._client.close()
        await self._client.connection_pool.disconnect()


def _command(*words):
    """One command in Redis's wire form."""
    out = [b"*%d\r\n" % len(words)]
    for w in words:
        w = w if isinstance(w, bytes) else str(w).encode()
        out.append(b"$%d\r\n%s\r\n" % (len(w), w))
    return b"".join(out)


def bulk_load(url, rows, batch=20000):
    """Stores (device, best, reached_ms, tag) rows by pipelining, for benchmarks and tools, on a
    store that serves nothing yet (the rows are taken as new players). Written in Redis's wire form
    straight to a socket: a client library's per-command cost would dominate ten million rows.
    Returns the number of rows."""
    kind, address, _ = parse_url(url)
    if kind != "redis":
        raise RedisStoreError("bulk loads go straight to a primary (redis://)")
    host, port, db = address
    player = (PREFIX + "player:").encode()
    with socket.create_connection((host, port)) as conn:
        reader = conn.makefile("rb")

        def expect(replies):
            for _ in range(replies):
                line = reader.readline()
                if line.startswith(b"-") or not line:
                    raise RedisStoreError("bulk load refused: %s" % line.decode(errors="replace").strip())

        conn.sendall(_command("SELECT", db) + _command("GET", PREFIX + "order"))
        expect(1)
        line = reader.readline()  # the counter, a bulk string or nil
        order = int(reader.readline()) if line.startswith(b"$") and line != b"$-1\r\n" else 0
        loaded = 0
        unread = 0  # replies of the batch before: read while the server works on the next one
        it = iter(rows)
        while True:
            commands, zadd, tags = [], ["ZADD", PREFIX + "bests"], ["HSET", PREFIX + "tags"]
            for device, best, reached, tag in itertools.islice(it, batch):
                order += 1
                zadd += [best, order_member(order, device)]
                tags += [tag, device]
                key, b, r, o, t = (player + device.encode(), b"%d" % best, b"%d" % reached, b"%d" % order,
                                   tag.encode())
                commands.append(b"*10\r\n$4\r\nHSET\r\n$%d\r\n%s\r\n$4\r\nbest\r\n$%d\r\n%s\r\n"
                                b"$7\r\nreached\r\n$%d\r\n%s\r\n$5\r\norder\r\n$%d\r\n%s\r\n$3\r\ntag\r\n$%d\r\n%s\r\n" % (
                                    len(key), key, len(b), b, len(r), r, len(o), o, len(t), t))
            expect(unread)
            if not commands:
                return loaded
            loaded += len(commands)
            commands += [_command(*zadd), _command(*tags), _command("SET", PREFIX + "order", order)]
            conn.sendall(b"".join(commands))
            unread = len(commands)


if __name__ == "__main__":  # a quick look at a store: python3 redis_store.py URL
    import sys

    async def show(url):
        store = await RedisStore.open(url, lambda device: device)
        try:
            print("%s: %d players; top 10: %s" % (store.where, await store.players(), await store.top(10)))
        finally:
            await store.close()

    asyncio.run(show(sys.argv[1]))
