"""The Redis store: every player's best in one sorted set, for any number of service processes.

    redis://HOST:PORT/DB[?replicas=N&wait_ms=MS]
    sentinel://HOST:PORT,HOST:PORT,.../NAME/DB[?replicas=N&wait_ms=MS]

Keys (under the prefix "quillory:"):

    bests           sorted set: score = the best, member = order key + public tag
    player:<device> hash: best, reached (ms)
    tags            hash: public tag -> device

The order key is 15 digits that fall as `reached` rises, so that among equal bests a reverse range
(best first) lists the one reached first first (equal bests reached in the same millisecond in
an order of their tags), and the page's top needs nothing but that range. Rank = 1 + ZCOUNT of the
bests strictly above: equal bests share a rank. One submit is one server-side script, so a lower
score never lowers a best and no two processes interleave a read and a write.

Submits travel in batches: those that arrive while the process's earlier batches are under way
are sent together as one pipeline of scripts on one connection (each script is still its own
atomic step on the server) and read back in order; the server syncs its file once for all of
them. A service process thus spends a few microseconds per submit on Redis, not a round trip's
worth of client work.

Durable acknowledgements: the server must keep its append-only file with `appendfsync always`
(Redis then syncs the file before it sends any reply), and the store refuses a server that says
otherwise. Redis 7.0 has no WAITAOF; it has WAIT, which confirms that N replicas received the
write (in their memory, not known to be on their disks). With replicas=N every submit is followed
by WAIT N in the same round trip, and a submit that fewer replicas confirmed within wait_ms is not
acknowledged (StoreError; the best may still have been kept, and a repeat is harmless because a
best only rises). Sentinel addresses default to replicas=1, so that the replica a failover
promotes already holds every acknowledged best.
"""

import asyncio
import hashlib
import itertools
import socket
from urllib.parse import parse_qs, urlsplit

import redis.asyncio as aioredis
from redis.asyncio.sentinel import Sentinel
from redis.exceptions import NoScriptError, RedisError, ResponseError

from store import Standing, Store, StoreError, player_tag

PREFIX = "quillory:"
ORDER_DIGITS = 15  # below 2^53, so the script's numbers stay exact
DEFAULT_WAIT_MS = 1000
POOL_SIZE = 128  # connections per process at most; a request beyond that waits for one
BATCH = 512  # submits sent in one pipeline at most
BATCHES_AT_ONCE = 4  # pipelines of submits under way at once, each on a connection of its own

# KEYS: bests, player row, tags. ARGV: score, now_ms, tag, device, create (1/0).
# Returns nil for an unknown device when create is 0, else {best, rank, players, new player, improved}.
SUBMIT = """
local row = redis.call('HMGET', KEYS[2], 'best', 'reached')
local score = tonumber(ARGV[1])
local best = tonumber(row[1])
local fresh, improved = 0, 0
if best == nil then
  if ARGV[5] == '0' then return false end
  redis.call('HSET', KEYS[3], ARGV[3], ARGV[4])
  fresh = 1
end
if best == nil or score > best then
  if best ~= nil then
    redis.call('ZREM', KEYS[1], string.format('%015d', 999999999999999 - tonumber(row[2])) .. ARGV[3])
  end
  redis.call('ZADD', KEYS[1], score, string.format('%015d', 999999999999999 - tonumber(ARGV[2])) .. ARGV[3])
  redis.call('HSET', KEYS[2], 'best', score, 'reached', ARGV[2])
  best, improved = score, 1
end
local higher = redis.call('ZCOUNT', KEYS[1], '(' .. best, '+inf')
return {best, higher + 1, redis.call('ZCARD', KEYS[1]), fresh, improved}
"""

# KEYS: bests, tags. ARGV: tag, the player rows' key prefix. Returns {} for an unknown tag, else
# {best, rank, players}. (It names a player row it finds on its way: one server, not a cluster.)
BY_TAG = """
local device = redis.call('HGET', KEYS[2], ARGV[1])
if not device then return {} end
local best = tonumber(redis.call('HGET', ARGV[2] .. device, 'best'))
local higher = redis.call('ZCOUNT', KEYS[1], '(' .. best, '+inf')
return {best, higher + 1, redis.call('ZCARD', KEYS[1])}
"""


def order_member(reached_ms, tag):
    """The sorted-set member of a player whose best was reached at reached_ms."""
    return "%0*d%s" % (ORDER_DIGITS, 10 ** ORDER_DIGITS - 1 - reached_ms, tag)


def tag_of_member(member):
    return member[ORDER_DIGITS:]


def parse_url(url):
    """(kind, address, options) of a redis:// or sentinel:// store address; StoreError when
    it is not one."""
    parts = urlsplit(url)
    query = {k: v[-1] for k, v in parse_qs(parts.query, keep_blank_values=True).items()}
    unknown = set(query) - {"replicas", "wait_ms"}
    if unknown:
        raise StoreError("unknown store option %s in %s" % (", ".join(sorted(unknown)), url))
    try:
        replicas = int(query.get("replicas", "1" if parts.scheme == "sentinel" else "0"))
        wait_ms = int(query.get("wait_ms", str(DEFAULT_WAIT_MS)))
    except ValueError:
        raise StoreError("replicas and wait_ms must be whole numbers in %s" % url) from None
    if replicas < 0 or wait_ms <= 0:
        raise StoreError("replicas must be 0 or more and wait_ms above 0 in %s" % url)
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
        raise StoreError("not a Redis store address: %s (redis://HOST:PORT/DB or "
                         "sentinel://HOST:PORT,HOST:PORT/NAME/DB)" % url[:200]) from None
    return parts.scheme, address, {"replicas": replicas, "wait_ms": wait_ms}


class RedisStore(Store):
    """Open with `await RedisStore.open(address)`."""

    def __init__(self, client, replicas, wait_ms, where):
        self._client = client
        self._replicas = replicas
        self._wait_ms = wait_ms
        self.where = where
        self._by_tag = client.register_script(BY_TAG)
        sha = hashlib.sha1(SUBMIT.encode()).hexdigest().encode()
        self._submit_head = b"*11\r\n$7\r\nEVALSHA\r\n$40\r\n%s\r\n$1\r\n3\r\n%s" % (sha, _bulk(PREFIX + "bests"))
        self._submit_keys = _bulk(PREFIX + "tags")
        self._wait = _command("WAIT", replicas, wait_ms)
        self._waiting = []  # (packed submit, future) not sent yet
        self._batches = set()  # tasks of the batches under way
        self._scheduled = False
        # redis-py's pools refuse a request past their size instead of making it wait: reads wait
        # here for one of the connections the batches of submits leave.
        self._slots = asyncio.Semaphore(POOL_SIZE - BATCHES_AT_ONCE)
        self._bests = PREFIX + "bests"
        self._tags = PREFIX + "tags"

    @classmethod
    async def open(cls, address):
        kind, place, options = parse_url(address)
        common = {"decode_responses": True, "max_connections": POOL_SIZE, "socket_timeout": 5,
                  "socket_connect_timeout": 2}
        if kind == "redis":
            host, port, db = place
            client = aioredis.Redis(host=host, port=port, db=db, **common)
            where = "redis://%s:%d/%d" % (host, port, db)
        else:
            sentinels, name, db = place
            sentinel = Sentinel(sentinels, socket_timeout=1, socket_connect_timeout=1)
            client = sentinel.master_for(name, db=db, **common)
            where = "sentinel://%s/%s/%d" % (",".join("%s:%d" % s for s in sentinels), name, db)
        store = cls(client, options["replicas"], options["wait_ms"], where)
        try:
            await store._check_durable()
            await client.script_load(SUBMIT)
        except BaseException:
            await store.close()
            raise
        return store

    async def _check_durable(self):
        try:
            config = await self._client.config_get("append*")
        except ResponseError:  # CONFIG renamed away, as managed servers do: their operator vouches
            return
        except RedisError as e:
            raise StoreError("cannot reach %s: %s" % (self.where, e)) from None
        if config.get("appendonly") != "yes" or config.get("appendfsync") != "always":
            raise StoreError(
                "%s does not sync every write to its append-only file (it needs appendonly yes and "
                "appendfsync always; it has appendonly %s, appendfsync %s)" % (
                    self.where, config.get("appendonly"), config.get("appendfsync")))

    async def submit(self, device, score, now_ms, create=True):
        tag = player_tag(device)
        done = asyncio.get_running_loop().create_future()
        self._waiting.append((self._packed_submit(device, score, now_ms, tag, create), done))
        self._send_soon()
        reply = await done
        if reply is None:
            return None
        best, rank, players, fresh, improved = reply
        return Standing(tag, int(best), int(rank), int(players), bool(fresh), bool(improved))

    def _packed_submit(self, device, score, now_ms, tag, create):
        """EVALSHA of the submit script in Redis's wire form (redis-py's own packing costs more
        than the server's work)."""
        row = (PREFIX + "player:" + device).encode()
        words = (b"%d" % score, b"%d" % now_ms, tag.encode(), device.encode(), b"1" if create else b"0")
        return self._submit_head + b"$%d\r\n%s\r\n" % (len(row), row) + self._submit_keys + b"".join(
            b"$%d\r\n%s\r\n" % (len(w), w) for w in words)

    def _send_soon(self):
        if not self._scheduled and self._waiting and len(self._batches) < BATCHES_AT_ONCE:
            self._scheduled = True
            asyncio.get_running_loop().call_soon(self._send_batch)

    def _send_batch(self):
        self._scheduled = False
        if not self._waiting or len(self._batches) >= BATCHES_AT_ONCE:
            return
        batch, self._waiting = self._waiting[:BATCH], self._waiting[BATCH:]
        task = asyncio.get_running_loop().create_task(self._run_batch(batch))
        self._batches.add(task)
        task.add_done_callback(self._batch_done)

    def _batch_done(self, task):
        self._batches.discard(task)
        self._send_soon()

    async def _run_batch(self, batch):
        replies = []
        try:
            replies, confirmed = await self._pipeline([packed for packed, _ in batch])
            if any(isinstance(r, NoScriptError) for r in replies):
                # A server that restarted, or a replica just promoted, has not seen the script yet;
                # the submits it refused did nothing, so they are sent again.
                await self._client.script_load(SUBMIT)
                again = [i for i, r in enumerate(replies) if isinstance(r, NoScriptError)]
                more, confirmed = await self._pipeline([batch[i][0] for i in again])
                for i, r in zip(again, more):
                    replies[i] = r
            if confirmed < self._replicas:
                raise StoreError("%d of %d replicas of %s confirmed the write in %d ms" % (
                    confirmed, self._replicas, self.where, self._wait_ms))
        except StoreError as e:
            replies = [e] * len(batch)
        except (RedisError, OSError) as e:
            replies = [StoreError("%s cannot take the write: %s" % (self.where, e))] * len(batch)
        finally:  # also when the batch itself is cancelled: no submit waits for ever
            if len(replies) < len(batch):
                replies = [StoreError("%s: the write was cut short" % self.where)] * len(batch)
            for (_, done), reply in zip(batch, replies):
                if done.done():
                    continue
                if isinstance(reply, Exception):
                    done.set_exception(reply if isinstance(reply, StoreError) else
                                       StoreError("%s refused the write: %s" % (self.where, reply)))
                else:
                    done.set_result(reply)

    async def _pipeline(self, commands):
        """(replies or ResponseErrors, replicas confirmed) of the packed submit commands, sent at
        once on one connection and, with replicas, followed by one WAIT for all of them."""
        pool = self._client.connection_pool
        connection = await pool.get_connection("EVALSHA")
        try:
            await connection.send_packed_command(commands + ([self._wait] if self._replicas else []))
            replies = []
            for _ in commands:
                try:
                    replies.append(await connection.read_response())
                except ResponseError as e:
                    replies.append(e)
            confirmed = await connection.read_response() if self._replicas else 0
            return replies, confirmed
        except BaseException:
            await connection.disconnect()
            raise
        finally:
            await pool.release(connection)

    async def standing_by_tag(self, tag):
        try:
            async with self._slots:
                reply = await self._by_tag([self._bests, self._tags], [tag, PREFIX + "player:"])
        except RedisError as e:
            raise StoreError("%s cannot be read: %s" % (self.where, e)) from None
        if not reply:
            return None
        best, rank, players = reply
        return Standing(tag, int(best), int(rank), int(players), False, False)

    async def top(self, limit):
        try:
            async with self._slots:
                rows = await self._client.zrevrange(self._bests, 0, limit - 1, withscores=True)
        except RedisError as e:
            raise StoreError("%s cannot be read: %s" % (self.where, e)) from None
        return [(tag_of_member(member), int(best)) for member, best in rows]

    async def players(self):
        try:
            async with self._slots:
                return int(await self._client.zcard(self._bests))
        except RedisError as e:
            raise StoreError("%s cannot be read: %s" % (self.where, e)) from None

    async def close(self):
        while self._waiting or self._batches:
            self._send_soon()
            await asyncio.gather(*self._batches, asyncio.sleep(0))
        await self._client.close()
        await self._client.connection_pool.disconnect()


async def open_store(address):
    return await RedisStore.open(address)


def _bulk(word):
    word = word.encode()
    return b"$%d\r\n%s\r\n" % (len(word), word)


def _command(*words):
    """One command in Redis's wire form."""
    out = [b"*%d\r\n" % len(words)]
    for w in words:
        w = w if isinstance(w, bytes) else str(w).encode()
        out.append(b"$%d\r\n%s\r\n" % (len(w), w))
    return b"".join(out)


def bulk_load(address, rows, batch=20000):
    """Stores (device, best, reached_ms) rows of new players by pipelining, for benchmarks and
    tools, before the store serves. Written in Redis's wire form straight to a socket: a client
    library's cost per command would dominate ten million rows. Returns the number of rows."""
    kind, place, _ = parse_url(address)
    if kind != "redis":
        raise StoreError("bulk loads go straight to a primary (redis://)")
    host, port, db = place
    player = (PREFIX + "player:").encode()
    loaded = 0
    with socket.create_connection((host, port)) as conn:
        reader = conn.makefile("rb")

        def expect(replies):
            for _ in range(replies):
                line = reader.readline()
                if line.startswith(b"-") or not line:
                    raise StoreError("bulk load refused: %s" % line.decode(errors="replace").strip())

        unread = 1  # replies of the batch before: read while the server works on the next one
        conn.sendall(_command("SELECT", db))
        it = iter(rows)
        while True:
            commands, zadd, tags = [], ["ZADD", PREFIX + "bests"], ["HSET", PREFIX + "tags"]
            for device, best, reached in itertools.islice(it, batch):
                tag = player_tag(device)
                zadd += [best, order_member(reached, tag)]
                tags += [tag, device]
                key, b, r = player + device.encode(), b"%d" % best, b"%d" % reached
                commands.append(b"*6\r\n$4\r\nHSET\r\n$%d\r\n%s\r\n$4\r\nbest\r\n$%d\r\n%s\r\n"
                                b"$7\r\nreached\r\n$%d\r\n%s\r\n" % (len(key), key, len(b), b, len(r), r))
            expect(unread)
            if not commands:
                return loaded
            loaded += len(commands)
            commands += [_command(*zadd), _command(*tags)]
            conn.sendall(b"".join(commands))
            unread = len(commands)


if __name__ == "__main__":  # a quick look at a store: python3 redis_store.py ADDRESS
    import sys

    async def show(address):
        store = await RedisStore.open(address)
        try:
            print("%s: %d players; the best 10: %s" % (store.where, await store.players(), await store.top(10)))
        finally:
            await store.close()

    asyncio.run(show(sys.argv[1]))
