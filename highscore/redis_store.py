"""The Redis store: every player's best in a sorted set, for any number of service processes,
on one Redis primary or on several (shards) that share the players.

    redis://HOST:PORT[,HOST:PORT...]/DB[?replicas=N&wait_ms=MS&count_on=HOST:PORT,HOST:PORT...]
    sentinel://HOST:PORT,HOST:PORT,.../NAME[,NAME...]/DB[?replicas=N&wait_ms=MS]

Keys on each primary (under the prefix "quillory:"):

    bests           sorted set: score = the best, member = order key + public tag
    player:<device> hash: best, reached (ms)
    tags            hash: public tag -> device
    shard           "<i> of <n>": which shard of how many this primary is

The order key is 15 digits that fall as `reached` rises, so that among equal bests a reverse range
(best first) lists the one reached first first (equal bests reached in the same millisecond in
an order of their tags), and the page's top needs nothing but that range. Rank = 1 + ZCOUNT of the
bests strictly above: equal bests share a rank. One submit is one server-side script, so a lower
score never lowers a best and no two processes interleave a read and a write.

Shards: with several primaries (each its own thread and its own append-only file), a player lives
on the shard its tag names (`shard_of`), and a submit writes that shard alone. Its rank adds the
bests strictly above it on every other shard (one COUNT script per shard for a whole batch of
submits), the number of players the shards' sizes, and the page's top merges each shard's top.
The counts of the other shards are asked for at the same moment as the write, for the score
submitted: that is the new best whenever the submit raised it (and the game sends its best with
every submit); a submit whose stored best stayed above its score asks again for that best. So
the rank is exact when nothing else changes meanwhile; under concurrent submits on other shards
it counts them as of a moment during the submit, as a single primary would one moment apart. The
list of primaries must be the same, in the same order, for every service process: each primary
keeps its place in `shard`, and a store opened with another list is refused.

Counting on replicas (count_on=, an option, with a weaker rank): a primary holds every reply of
an event-loop round, reads too, until that round's sync, so a submit over three shards waits for
the slowest of three rounds that each end in a sync. With count_on naming a replica of each shard
(in the shards' order; best one without an append-only file of its own, which then answers at
once) the other shards' bests are counted on their replicas, and a submit waits for its own
shard's round alone. The 200 is as durable as without it, the rank's own shard's part as exact,
but a replica is a moment behind its primary (it gets each write after the primary's sync), so a
rank may leave out bests acknowledged on other shards in that last moment, and the number of
players the newest of them: the rank is one of a moment just before the submit, up to the
replica's lag. A replica that does not follow its primary just now (its ROLE, asked every
COUNTER_CHECK_SECONDS), or that cannot count, leaves its shard's counts to the primary until it
follows again. With replicas=N as well the ranks are exact again when each shard's counting
replica is among the N that confirm (N = its number of replicas), but each submit then waits for
a second round of its shard (the WAIT), which costs more than the counts it takes off.

Submits travel in batches: those that arrive while the process's earlier batches are under way
are sent together, as one pipeline of scripts on one connection per shard (each script is still
its own atomic step on the server) and read back in order; each server syncs its file once for
all of them. A service process thus spends a few microseconds per submit on Redis, not a round
trip's worth of client work. A batch over several shards wakes once, when the last shard's replies
have come; one that came back whole, without an error and needing no count asked again (most of
them), is answered right there, without a task of its own.

Durable acknowledgements: each server must keep its append-only file with `appendfsync always`
(Redis then syncs the file before it sends any reply), and the store refuses a server that says
otherwise. Redis 7.0 has no WAITAOF; it has WAIT, which confirms that N replicas received the
write (in their memory, not known to be on their disks). With replicas=N every shard's writes are
followed by WAIT N in the same round trip, and a submit that fewer replicas confirmed within
wait_ms is not acknowledged (StoreError; the best may still have been kept, and a repeat is
harmless because a best only rises). Sentinel addresses default to replicas=1, so that the
replica a failover promotes already holds every acknowledged best.
"""

import asyncio
import collections
import functools
import hashlib
import itertools
import socket
from urllib.parse import parse_qs, urlsplit

import hiredis
import redis.asyncio as aioredis
from redis.asyncio.connection import BaseParser
from redis.asyncio.sentinel import Sentinel
from redis.exceptions import NoScriptError, ReadOnlyError, RedisError, ResponseError

from store import Standing, Store, StoreError, player_tag

PREFIX = "quillory:"
ORDER_DIGITS = 15  # below 2^53, so the script's numbers stay exact
DEFAULT_WAIT_MS = 1000
POOL_SIZE = 64  # connections per process and shard for reads at most; a read beyond that waits for one
BATCH = 512  # submits sent in one pipeline at most
BATCHES_AT_ONCE = 4  # pipelines of submits under way at once (one after the other on the shards' links)
REPLY_SECONDS = 5  # a server that has not answered by then is taken for gone
CONNECT_SECONDS = 2
COUNTER_CHECK_SECONDS = 0.5  # how often a counting replica is asked whether it follows its primary
MARK_TRIES = 40  # looks, 50 ms apart, for a shard's mark on its counting replica

# KEYS: bests, player row, tags. ARGV: score, now_ms, tag, device, create (1/0).
# Returns nil for an unknown device when create is 0, else {best, 1 + the bests above it here,
# players here, new player, improved}.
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
# {best, 1 + the bests above it here, players here}. (It names a player row it finds on its way:
# the row is on the same server as its tag.)
BY_TAG = """
local device = redis.call('HGET', KEYS[2], ARGV[1])
if not device then return {} end
local best = tonumber(redis.call('HGET', ARGV[2] .. device, 'best'))
local higher = redis.call('ZCOUNT', KEYS[1], '(' .. best, '+inf')
return {best, higher + 1, redis.call('ZCARD', KEYS[1])}
"""

# KEYS: bests. ARGV: bests. Returns {players here, the bests here strictly above each of ARGV}.
COUNT = """
local out = {redis.call('ZCARD', KEYS[1])}
for i = 1, #ARGV do
  out[i + 1] = redis.call('ZCOUNT', KEYS[1], '(' .. ARGV[i], '+inf')
end
return out
"""

# KEYS: shard mark, bests. ARGV: this shard's mark, the number of shards. The mark the server
# keeps (set now when it had none), or "" for a server with players but no mark, which cannot be
# taken for one shard of several.
MARK = """
local mark = redis.call('GET', KEYS[1])
if mark then return mark end
if ARGV[2] ~= '1' and redis.call('EXISTS', KEYS[2]) == 1 then return '' end
redis.call('SET', KEYS[1], ARGV[1])
return ARGV[1]
"""


# A packed submit after its head: the player row's key, the tags' key, score, now_ms, tag (16
# digits), device, create.
_SUBMIT_ARGS = b"%s$%d\r\n%s%s\r\n%s$%d\r\n%s\r\n$%d\r\n%s\r\n$16\r\n%s\r\n$%d\r\n%s\r\n$1\r\n%s\r\n"


def order_member(reached_ms, tag):
    """The sorted-set member of a player whose best was reached at reached_ms."""
    return "%0*d%s" % (ORDER_DIGITS, 10 ** ORDER_DIGITS - 1 - reached_ms, tag)


def tag_of_member(member):
    return member[ORDER_DIGITS:]


def shard_of(tag, shards):
    """The index of the shard that keeps the player with this public tag."""
    return int(tag[:8], 16) % shards


def shard_mark(index, shards):
    return "%d of %d" % (index + 1, shards)


class Address:
    """A parsed store address: `kind` "redis" or "sentinel"; `shards` a list of (host, port) or
    of the primaries' names; `sentinels` a list of (host, port); `db`; `replicas`; `wait_ms`."""

    def __init__(self, kind, shards, sentinels, db, replicas, wait_ms, count_on=()):
        self.kind, self.shards, self.sentinels, self.db = kind, shards, sentinels, db
        self.replicas, self.wait_ms = replicas, wait_ms
        self.count_on = list(count_on)  # (host, port) of a replica of each shard, or nothing

    def where(self, index=None):
        """The address of the store, or of one of its shards, as errors name it."""
        if self.kind == "redis":
            places = self.shards if index is None else [self.shards[index]]
            text = "redis://%s/%d" % (",".join("%s:%d" % p for p in places), self.db)
        else:
            names = self.shards if index is None else [self.shards[index]]
            text = "sentinel://%s/%s/%d" % (",".join("%s:%d" % s for s in self.sentinels), ",".join(names), self.db)
        if index is not None and len(self.shards) > 1:
            text += " (shard %s)" % shard_mark(index, len(self.shards))
        return text


def _host_port(text, default_port):
    """(host, port) of HOST:PORT, [IPV6]:PORT or HOST alone; ValueError when the port is not one."""
    if text.startswith("["):
        host, _, rest = text[1:].partition("]")
        port = rest[1:] if rest.startswith(":") else rest
    else:
        host, sep, port = text.rpartition(":")
        if not sep:
            host, port = text, ""
    return host or "127.0.0.1", int(port) if port else default_port


def parse_url(url):
    """The Address of a redis:// or sentinel:// store address; StoreError when it is not one."""
    try:
        parts = urlsplit(url)
    except ValueError:
        raise StoreError("not a Redis store address: %s" % url[:200]) from None
    query = {k: v[-1] for k, v in parse_qs(parts.query, keep_blank_values=True).items()}
    unknown = set(query) - {"replicas", "wait_ms", "count_on"}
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
            shards = [_host_port(hp, 6379) for hp in parts.netloc.split(",")]
            count_on = [_host_port(hp, 6379) for hp in query["count_on"].split(",")] if "count_on" in query else []
            if count_on and (len(count_on) != len(shards) or len(shards) < 2
                             or set(count_on) & set(shards) or len(set(count_on)) != len(count_on)):
                raise StoreError("count_on names one replica of each shard, in the shards' order, and "
                                 "there must be two shards or more: %s" % url[:200])
            address = Address("redis", shards, [], int(path[0]) if path else 0, replicas, wait_ms, count_on)
        elif parts.scheme == "sentinel":
            if "count_on" in query:
                raise StoreError("count_on names the replicas themselves: a redis:// address only")
            if not 1 <= len(path) <= 2:
                raise ValueError
            sentinels = [_host_port(hp, 26379) for hp in parts.netloc.split(",")]
            names = path[0].split(",")
            if not all(names):
                raise ValueError
            address = Address("sentinel", names, sentinels, int(path[1]) if len(path) == 2 else 0,
                              replicas, wait_ms)
        else:
            raise ValueError
        places = address.sentinels + (address.shards + address.count_on if address.kind == "redis" else [])
        if not all(0 < port < 65536 for _, port in places) or len(set(address.shards)) != len(address.shards):
            raise ValueError
    except ValueError:
        raise StoreError("not a Redis store address: %s (redis://HOST:PORT[,HOST:PORT...]/DB or "
                         "sentinel://HOST:PORT,HOST:PORT/NAME[,NAME...]/DB)" % url[:200]) from None
    return address


class _Link(asyncio.Protocol):
    """One connection that carries every batch of submits a process sends one shard, one after
    the other: the commands written at once, the replies parsed by hiredis as they arrive and
    handed back in order. (redis-py's own connections cost a service process more per reply than
    the server spends on the submit.)"""

    _errors = BaseParser(65536)  # Redis's error replies as redis-py's exceptions, not raised

    def __init__(self):
        self.transport = None
        self._reader = hiredis.Reader(replyError=self._errors.parse_error, encoding="utf-8")
        self._waiting = collections.deque()  # [replies expected, replies so far, future, when sent]
        self.lost = None  # why the connection ended
        self._watch = None  # the timer that checks the oldest commands' wait

    def connection_made(self, transport):
        self.transport = transport

    def data_received(self, data):
        self._reader.feed(data)
        waiting = self._waiting
        while True:
            reply = self._reader.gets()
            if reply is False:
                return
            if not waiting:
                self.close(ConnectionError("a reply nothing asked for"))
                return
            entry = waiting[0]
            entry[1].append(reply)
            if len(entry[1]) == entry[0]:
                waiting.popleft()
                if not entry[2].done():
                    entry[2].set_result(entry[1])

    def connection_lost(self, exc):
        self.lost = self.lost or exc or ConnectionError("the server closed the connection")
        if self._watch is not None:
            self._watch.cancel()
        while self._waiting:
            done = self._waiting.popleft()[2]
            if not done.done():
                done.set_exception(ConnectionError(str(self.lost)))

    def close(self, why):
        self.lost = self.lost or why
        if self.transport is not None:
            self.transport.abort()

    def send(self, commands, done=None):
        """Writes the packed commands; the future of their replies (`done`, when given: a future
        or a _Part of a batch's replies)."""
        if self.lost:
            raise ConnectionError(str(self.lost))
        loop = asyncio.get_running_loop()
        if done is None:
            done = loop.create_future()
        now = loop.time()
        if self._watch is None:
            self._watch = loop.call_at(now + REPLY_SECONDS, self._check)
        self._waiting.append([len(commands), [], done, now])
        self.transport.write(b"".join(commands))
        return done

    def _check(self):
        """Ends the connection when its oldest commands have waited REPLY_SECONDS for their
        replies (each of them then fails); else looks again when they will have. One timer per
        connection, not one per batch."""
        self._watch = None
        if self.lost or not self._waiting:
            return
        loop = asyncio.get_running_loop()
        due = self._waiting[0][3] + REPLY_SECONDS
        if loop.time() >= due:
            self.close(ConnectionError("no reply within %d s" % REPLY_SECONDS))
        else:
            self._watch = loop.call_at(due, self._check)

    async def call(self, commands, sent=None):
        """The replies of the packed commands (error replies as exceptions in their place), sent
        now or already (`sent`, the future send returned); ConnectionError when the connection
        ends first (as it does when no reply came within REPLY_SECONDS)."""
        return await (sent or self.send(commands))


class _Replies:
    """The replies of one batch's first round over several links, which wake the batch once, when
    the last of them has come, not once per link."""

    def __init__(self, loop):
        self.future = loop.create_future()
        self.parts = 0  # sent and not answered yet

    def part(self):
        self.parts += 1
        return _Part(self)

    def arrived(self):
        self.parts -= 1
        if not self.parts and not self.future.done():
            self.future.set_result(None)


class _Part:
    """One link's share of a _Replies: awaited like the future of its replies."""

    __slots__ = ("_replies", "_result", "_error", "_done")

    def __init__(self, replies):
        self._replies = replies
        self._result = self._error = None
        self._done = False

    def done(self):
        return self._done

    def failed(self):
        return self._error is not None

    def result(self):
        """The replies, once they have come (a list; the error the link ended with raised)."""
        if self._error is not None:
            raise self._error
        return self._result

    def set_result(self, result):
        self._result, self._done = result, True
        self._replies.arrived()

    def set_exception(self, error):
        self._error, self._done = error, True
        self._replies.arrived()

    def __await__(self):
        if not self._done:
            yield from self._replies.future.__await__()
        if self._error is not None:
            raise self._error
        return self._result


class _Sent:
    """A batch's first round, written: the batch's submits on each shard (`own`, their places in
    the batch), the scores counted there (`asked`), whether its replica counts them (`counting`),
    the plans on the primaries and on the counting replicas (`elsewhere`), the _Replies they wake
    the batch with (`first`), and whether its replies may be read in their callback (`quick`: no
    WAIT, no counting replica, every link up)."""

    __slots__ = ("own", "asked", "counting", "plans", "elsewhere", "first", "quick")


class _Shard:
    """One primary: its client (a pool of connections) for reads, the link its submits travel on,
    its index and its address for errors."""

    def __init__(self, index, client, where, place, sentinel, db, scripts=()):
        self.index = index
        self._scripts = scripts  # loaded over the link on each connection (a replica's client is none)
        self.client = client
        self.where = where
        self._place = place  # (host, port), or the name the sentinels know the primary by
        self._sentinel = sentinel
        self._db = db
        self._link = None
        self._connecting = None
        # A counting replica's state: whether it follows its primary, when that was asked.
        self.following = False
        self.checked_at = float("-inf")
        self.checking = None

    @property
    def connected(self):
        """The link when it is up, else None."""
        return self._link if self._link is not None and not self._link.lost else None

    async def link(self):
        """The shard's link, connected (again) when it has none or lost it."""
        if self._link is not None and not self._link.lost:
            return self._link
        if self._connecting is None:
            self._connecting = asyncio.ensure_future(self._connect())
        connecting = self._connecting
        try:
            self._link = await asyncio.shield(connecting)
        finally:
            if self._connecting is connecting and connecting.done():
                self._connecting = None
        return self._link

    async def _connect(self):
        if self._sentinel is None:
            host, port = self._place
        else:
            host, port = await self._sentinel.discover_master(self._place)
        loop = asyncio.get_running_loop()
        try:
            async with asyncio.timeout(CONNECT_SECONDS):
                _, link = await loop.create_connection(_Link, host, port)
        except TimeoutError:
            raise ConnectionError("no connection to %s:%s within %d s" % (host, port, CONNECT_SECONDS)) from None
        if self._db:
            reply, = await link.call([_command("SELECT", self._db)])
            if isinstance(reply, Exception):
                link.close(reply)
                raise reply
        if self._scripts:
            replies = await link.call([_command("SCRIPT", "LOAD", script) for script in self._scripts])
            for reply in replies:
                if isinstance(reply, Exception):
                    link.close(reply)
                    raise reply
        return link

    def close(self):
        if self._link is not None:
            self._link.close(ConnectionError("the store was closed"))


class RedisStore(Store):
    """Open with `await RedisStore.open(address)`."""

    def __init__(self, address, shards):
        self._address = address
        self._shards = shards
        self._replicas = address.replicas
        self._wait_ms = address.wait_ms
        self.where = address.where()
        # A replica of each shard that counts the bests there for the other shards' submits, or None.
        self._counters = [_Shard(i, None, "redis://%s:%d/%d (replica of shard %s)" % (
            host, port, address.db, shard_mark(i, len(shards))), (host, port), None, address.db, (COUNT,))
            for i, (host, port) in enumerate(address.count_on)] or None
        self._by_tag_sha = hashlib.sha1(BY_TAG.encode()).hexdigest()
        self._count_head = b"*%%d\r\n$7\r\nEVALSHA\r\n$40\r\n%s\r\n$1\r\n1\r\n%s" % (
            hashlib.sha1(COUNT.encode()).hexdigest().encode(), _bulk(PREFIX + "bests"))
        sha = hashlib.sha1(SUBMIT.encode()).hexdigest().encode()
        self._submit_head = b"*11\r\n$7\r\nEVALSHA\r\n$40\r\n%s\r\n$1\r\n3\r\n%s" % (sha, _bulk(PREFIX + "bests"))
        self._submit_keys = _bulk(PREFIX + "tags")
        self._player = (PREFIX + "player:").encode()
        self._wait = _command("WAIT", address.replicas, address.wait_ms)
        self._waiting = []  # (shard index, packed submit, score, future) not sent yet
        self._batches = set()  # tasks of the batches under way
        self._scheduled = False
        # redis-py's pools refuse a request past their size instead of making it wait: reads wait
        # here for one of the connections the batches of submits leave.
        self._slots = asyncio.Semaphore(POOL_SIZE - BATCHES_AT_ONCE)
        self._bests = PREFIX + "bests"
        self._tags = PREFIX + "tags"

    @classmethod
    async def open(cls, url):
        address = parse_url(url)
        common = {"decode_responses": True, "max_connections": POOL_SIZE, "socket_timeout": 5,
                  "socket_connect_timeout": 2}
        shards = []
        if address.kind == "redis":
            for i, (host, port) in enumerate(address.shards):
                shards.append(_Shard(i, aioredis.Redis(host=host, port=port, db=address.db, **common),
                                     address.where(i), (host, port), None, address.db))
        else:
            sentinel = Sentinel(address.sentinels, socket_timeout=1, socket_connect_timeout=1)
            for i, name in enumerate(address.shards):
                shards.append(_Shard(i, sentinel.master_for(name, db=address.db, **common), address.where(i),
                                     name, sentinel, address.db))
        store = cls(address, shards)
        try:
            # Every shard checked at once, and the first one's fault in the list told: the same
            # line whichever server answers first.
            outcomes = await asyncio.gather(*(store._prepare(shard) for shard in shards), return_exceptions=True)
            for outcome in outcomes:
                if isinstance(outcome, BaseException):
                    raise outcome
            # Then the replicas, which find each primary's mark (set just now on new shards) there.
            outcomes = await asyncio.gather(*(store._prepare_counter(counter) for counter in store._counters or ()),
                                            return_exceptions=True)
            for outcome in outcomes:
                if isinstance(outcome, BaseException):
                    raise outcome
        except BaseException:
            await store.close()
            raise
        return store

    async def _prepare(self, shard):
        """Checks that the shard's server syncs every write and is the shard it is named as, and
        gives it the scripts."""
        client = shard.client
        try:
            config = await client.config_get("append*")
        except ResponseError:  # CONFIG renamed away, as managed servers do: their operator vouches
            config = None
        except RedisError as e:
            raise StoreError("cannot reach %s: %s" % (shard.where, e)) from None
        if config is not None and (config.get("appendonly") != "yes" or config.get("appendfsync") != "always"):
            raise StoreError(
                "%s does not sync every write to its append-only file (it needs appendonly yes and "
                "appendfsync always; it has appendonly %s, appendfsync %s)" % (
                    shard.where, config.get("appendonly"), config.get("appendfsync")))
        count = len(self._shards)
        want = shard_mark(shard.index, count)
        try:
            mark = await client.eval(MARK, 2, PREFIX + "shard", self._bests, want, count)
            await self._load_scripts(shard)
        except RedisError as e:
            raise StoreError("cannot reach %s: %s" % (shard.where, e)) from None
        if mark != want:
            raise StoreError("%s holds %s, not shard %s: every service must name the same servers in the "
                             "same order" % (shard.where, "shard " + mark if mark else "players of a store "
                                             "that was not sharded", want))

    async def _prepare_counter(self, counter):
        """Checks that a counting replica is a replica, of the shard it is named for."""
        want = shard_mark(counter.index, len(self._shards))
        for _ in range(MARK_TRIES):  # a mark set on the primary just now reaches its replica a moment later
            try:
                link = await counter.link()
                role, mark = await link.call([_command("ROLE"), _command("GET", PREFIX + "shard")])
            except (RedisError, OSError) as e:
                raise StoreError("cannot reach %s: %s" % (counter.where, e)) from None
            if isinstance(role, Exception) or role[0] != "slave":
                raise StoreError("%s is not a replica: it cannot count for the other shards" % counter.where)
            if mark == want:
                await self._check_counter(counter)
                return
            await asyncio.sleep(0.05)
        if mark != want:
            raise StoreError("%s is not a replica of shard %s (it holds %s)" % (
                counter.where, want, "shard " + mark if mark else "no shard's players"))

    async def _load_scripts(self, shard):
        for script in (SUBMIT, COUNT, BY_TAG):
            await shard.client.script_load(script)

    async def submit(self, device, score, now_ms, create=True):
        tag = player_tag(device)
        done = asyncio.get_running_loop().create_future()
        shard = shard_of(tag, len(self._shards)) if len(self._shards) > 1 else 0
        self._waiting.append((shard, self._packed_submit(device, score, now_ms, tag, create), score, done))
        self._send_soon()
        reply = await done
        if reply is None:
            return None
        best, rank, players, fresh, improved = reply
        return Standing(tag, best, rank, players, bool(fresh), bool(improved))

    def _packed_submit(self, device, score, now_ms, tag, create):
        """EVALSHA of the submit script in Redis's wire form, laid out in one step (redis-py's own
        packing costs more than the server's work)."""
        device, score, now_ms = device.encode(), b"%d" % score, b"%d" % now_ms
        return _SUBMIT_ARGS % (self._submit_head, len(self._player) + len(device), self._player, device,
                               self._submit_keys, len(score), score, len(now_ms), now_ms, tag.encode(),
                               len(device), device, b"1" if create else b"0")

    def _packed_count(self, bests):
        return self._count_head % (4 + len(bests)) + b"".join([b"$%d\r\n%d\r\n" % (len(str(b)), b) for b in bests])

    def _send_soon(self):
        if not self._scheduled and self._waiting and len(self._batches) < BATCHES_AT_ONCE:
            self._scheduled = True
            asyncio.get_running_loop().call_soon(self._send_batch)

    def _send_batch(self):
        self._scheduled = False
        if not self._waiting or len(self._batches) >= BATCHES_AT_ONCE:
            return
        batch, self._waiting = self._waiting[:BATCH], self._waiting[BATCH:]
        sent = self._send(batch)
        if sent.quick:
            # Most batches end in the callback of their replies' arrival, without a task of their own.
            done = sent.first.future
            done.add_done_callback(functools.partial(self._replied, batch, sent))
            self._batches.add(done)
        else:
            self._run(batch, sent)

    def _run(self, batch, sent):
        task = asyncio.get_running_loop().create_task(self._run_batch(batch, sent))
        self._batches.add(task)
        task.add_done_callback(self._batch_done)

    def _batch_done(self, task):
        self._batches.discard(task)
        self._send_soon()

    def _replied(self, batch, sent, done):
        self._batches.discard(done)
        replies = None if done.cancelled() else self._quick_replies(batch, sent)
        if replies is None:  # an error, a best above its score, ...: the batch goes the whole way
            self._run(batch, sent)
        else:
            self._deliver(batch, replies)
            self._send_soon()

    def _quick_replies(self, batch, sent):
        """The replies of a batch whose first round came back whole, without an error and with
        every best the score submitted (no count asked again); None for any other batch."""
        replies = [None] * len(batch)
        counts = []  # per shard: {best: bests above it there}, players there
        for own, (_, _, bests, (_, part)) in zip(sent.own, sent.plans):
            if part.failed():
                return None
            result = part.result()  # read again the whole way when it comes to that: left as it came
            for reply in result:
                if isinstance(reply, Exception):
                    return None
            if bests:
                counted = result[-1]
                counts.append((dict(zip(bests, counted[1:])), counted[0]))
            else:
                counts.append(None)  # all the batch is on this shard: no one else's count is asked
            for i, reply in zip(own, result):  # the count, last, left out
                replies[i] = reply
        for i, (shard, _, score, _) in enumerate(batch):
            reply = replies[i]
            if reply is None:
                continue
            if reply[0] != score:
                return None
            replies[i] = _ranked_everywhere(reply, shard, counts)
        return replies

    async def _run_batch(self, batch, sent):
        replies = []
        try:
            if len(self._shards) == 1:
                replies, _ = await self._write(0, sent.plans[0])
            else:
                replies = await self._sharded_batch(batch, sent)
        except StoreError as e:
            replies = [e] * len(batch)
        finally:  # also when the batch itself is cancelled: no submit waits for ever
            if len(replies) < len(batch):
                replies = [StoreError("%s: the write was cut short" % self.where)] * len(batch)
            self._deliver(batch, replies)

    def _deliver(self, batch, replies):
        for (_, _, _, done), reply in zip(batch, replies):
            if done.done():
                continue
            if isinstance(reply, Exception):
                done.set_exception(reply if isinstance(reply, StoreError) else
                                   StoreError("%s refused the write: %s" % (self.where, reply)))
            else:  # None, or the script's whole numbers
                done.set_result(reply)

    def _send(self, batch):
        """Writes a batch's first round at once: to each shard its own submits and, with several
        shards, the count of the other shards' scores there too or, with counting replicas, to each
        replica (the _Sent)."""
        count = len(self._shards)
        sent = _Sent()
        sent.first = first = _Replies(asyncio.get_running_loop())  # the batch wakes once for all their replies
        if count == 1:
            sent.own, sent.asked, sent.counting = [range(len(batch))], [[]], [False]
            sent.plans = [self._plan(0, [packed for _, packed, _, _ in batch], [], first)]
            sent.elsewhere = [None]
        else:
            own = sent.own = [[] for _ in range(count)]
            scores = [set() for _ in range(count)]
            for i, (shard, _, score, _) in enumerate(batch):
                own[shard].append(i)
                scores[shard].add(score)
            asked = sent.asked = [sorted(set().union(*scores[:j], *scores[j + 1:])) for j in range(count)]
            counting = sent.counting = self._counting()
            plans, elsewhere = sent.plans, sent.elsewhere = [], []
            for j in range(count):
                mine = [batch[i][1] for i in own[j]]
                if counting[j] and asked[j]:
                    plans.append(self._plan(j, mine, [], first) if mine else None)
                    elsewhere.append(self._count_plan(j, asked[j], first))
                else:
                    plans.append(self._plan(j, mine, asked[j], first))
                    elsewhere.append(None)
        sent.quick = (not self._replicas and all(e is None for e in sent.elsewhere)
                      and all(plan is not None and plan[3] is not None for plan in sent.plans))
        return sent

    async def _sharded_batch(self, batch, sent):
        """The replies of a batch over several shards: each shard runs its own submits and counts,
        at once, the bests above the scores of the other shards' submits; a submit whose best
        stayed above its score has those counted again for its best."""
        count = len(self._shards)
        own, asked, counting, plans, elsewhere = sent.own, sent.asked, sent.counting, sent.plans, sent.elsewhere
        rounds = [([], None) if plan is None else await self._write_or_error(j, plan) for j, plan in enumerate(plans)]
        replies = [None] * len(batch)
        counts = []  # per shard: {best: bests above it there}, players there; or the StoreError
        for j, result in enumerate(rounds):
            if isinstance(result, StoreError):
                for i in own[j]:
                    replies[i] = result
                if elsewhere[j] is None:
                    counts.append(result)
                    continue
            else:
                mine, counted = result
                for i, reply in zip(own[j], mine):
                    replies[i] = reply
            if elsewhere[j] is not None:
                counted = await self._counted(j, elsewhere[j])
                if isinstance(counted, StoreError):
                    counts.append(counted)
                    continue
            players, above = counted or (0, [])
            counts.append((dict(zip(asked[j], above)), players))
        again = [set() for _ in range(count)]
        for j, (shard, _, score, _) in enumerate(batch):
            reply = replies[j]
            if isinstance(reply, list) and int(reply[0]) != score:
                for k in range(count):
                    if k != shard and not isinstance(counts[k], Exception):
                        again[k].add(int(reply[0]))
        # Written at once, read after: on the shard's replica when it counts there, else on it.
        plans = {k: self._count_plan(k, sorted(again[k])) if counting[k] else self._plan(k, [], sorted(again[k]))
                 for k in range(count) if again[k]} if any(again) else {}
        for k, plan in plans.items():
            if counting[k]:
                result = await self._counted(k, plan)
                bests = plan[0]
            else:
                result = await self._write_or_error(k, plan)
                bests = plan[2]
                result = result if isinstance(result, StoreError) else result[1]
            if isinstance(result, StoreError):
                counts[k] = result
            else:
                counts[k][0].update(zip(bests, result[1]))
        for j, (shard, _, _, _) in enumerate(batch):
            reply = replies[j]
            if not isinstance(reply, list):
                continue
            failed = next((c for k, c in enumerate(counts) if k != shard and isinstance(c, Exception)), None)
            if failed is not None:
                replies[j] = StoreError("the best was kept but it cannot be ranked: %s" % failed)
            else:
                replies[j] = _ranked_everywhere(list(map(int, reply)), shard, counts)
        return replies

    def _counting(self):
        """For each shard, whether its replica counts there now: one that follows its primary (its
        link to it is up, as it told when last asked, at most COUNTER_CHECK_SECONDS ago). A
        replica that lost its primary keeps what it had, and would count that for ever."""
        counters = self._counters
        if counters is None:
            return [False] * len(self._shards)
        now = asyncio.get_running_loop().time()
        for counter in counters:
            if now - counter.checked_at >= COUNTER_CHECK_SECONDS and counter.checking is None:
                counter.checking = asyncio.ensure_future(self._check_counter(counter))
        return [counter.following for counter in counters]

    async def _check_counter(self, counter):
        try:
            link = await counter.link()
            role, = await link.call([_command("ROLE")])
            counter.following = not isinstance(role, Exception) and role[0] == "slave" and role[3] == "connected"
        except (RedisError, OSError):
            counter.following = False
        finally:
            counter.checked_at = asyncio.get_running_loop().time()
            counter.checking = None

    def _count_plan(self, index, bests, replies=None):
        """(bests, sent) of a count of `bests` on the shard's counting replica, written at once
        when its link is up (`sent` the link and the future of its reply, a part of `replies`
        when given)."""
        link = self._counters[index].connected
        if link is None:
            return bests, None
        return bests, (link, link.send([self._packed_count(bests)], replies and replies.part()))

    async def _counted(self, index, plan):
        """(players, [bests above each of the plan's bests]) on the shard's counting replica, or
        on the shard itself when the replica cannot count just now (StoreError when neither can)."""
        bests, sent = plan
        counter = self._counters[index]
        try:
            if sent is not None:
                link, done = sent
            else:
                link, done = await counter.link(), None
            counted, = await link.call(None if done else [self._packed_count(bests)], done)
            if isinstance(counted, Exception):
                raise counted
            return int(counted[0]), [int(c) for c in counted[1:]]
        except (RedisError, OSError):
            counter.following = False  # until it is asked again
            if counter.connected is not None:
                counter.close(ConnectionError("the replica cannot count"))
        result = await self._write_or_error(index, self._plan(index, [], bests))
        return result if isinstance(result, StoreError) else result[1]

    def _plan(self, index, submits, bests, replies=None):
        """(commands, wait, bests, sent) of one shard's part of a batch: the packed submits, and a
        count of `bests` when there are any, followed by WAIT for the submits when replicas must
        confirm them; written at once when the shard's link is up (`sent` their future, a part of
        `replies` when given)."""
        commands = list(submits)
        if bests:
            commands.append(self._packed_count(bests))
        wait = bool(self._replicas and submits)
        link = self._shards[index].connected
        sent = None
        if link is not None:
            sent = (link, link.send(commands + [self._wait] if wait else commands, replies and replies.part()))
        return commands, wait, bests, sent

    async def _write_or_error(self, index, plan):
        try:
            return await self._write(index, plan)
        except StoreError as e:
            return e

    async def _write(self, index, plan):
        """([replies or ResponseErrors of the packed submits], (players, [bests above each of the
        plan's bests]) or None when it counts none) of a plan on its shard. StoreError when the
        shard cannot take them."""
        shard = self._shards[index]
        commands, wait, bests, sent = plan
        try:
            replies, confirmed = await self._pipeline(shard, commands, wait, sent)
            if any(isinstance(r, NoScriptError) for r in replies):
                # A server that restarted, or a replica just promoted, has not seen the scripts yet;
                # the commands it refused did nothing, so they are sent again.
                await self._load_scripts(shard)
                again = [i for i, r in enumerate(replies) if isinstance(r, NoScriptError)]
                more, confirmed = await self._pipeline(shard, [commands[i] for i in again], wait)
                for i, r in zip(again, more):
                    replies[i] = r
        except (RedisError, OSError) as e:
            raise StoreError("%s cannot take the write: %s" % (shard.where, e)) from None
        if wait and confirmed < self._replicas:
            raise StoreError("%d of %d replicas of %s confirmed the write in %d ms" % (
                confirmed, self._replicas, shard.where, self._wait_ms))
        counted = None
        if bests:
            counted = replies.pop()
            if isinstance(counted, Exception):
                raise StoreError("%s cannot count the bests: %s" % (shard.where, counted))
            counted = (int(counted[0]), [int(c) for c in counted[1:]])
        return replies, counted

    async def _count(self, index, bests):
        """({best: bests above it}, players) on one shard."""
        _, (players, above) = await self._write(index, self._plan(index, [], bests))
        return dict(zip(bests, above)), players

    async def _pipeline(self, shard, commands, wait, sent=None):
        """(replies or ResponseErrors, replicas confirmed) of packed commands sent at once on one
        connection to the shard and, with `wait`, followed by one WAIT for all of them; `sent` the
        (link, future) of those commands when they were written already."""
        if sent is not None:
            link, done = sent
        else:
            link, done = await shard.link(), None
        replies = await link.call(commands + [self._wait] if wait else commands, done)
        if any(isinstance(r, ReadOnlyError) for r in replies):
            # A primary that became a replica: the sentinels name the new one when asked again.
            link.close(ConnectionError("the server became a replica"))
            raise ConnectionError("%s is a replica now" % shard.where)
        confirmed = replies.pop() if wait else 0
        if isinstance(confirmed, Exception):
            raise confirmed
        return replies, confirmed

    async def _read(self, shard, call, *args):
        try:
            async with self._slots:
                try:
                    return await call(*args)
                except NoScriptError:  # a server that restarted, or a replica just promoted
                    await self._load_scripts(shard)
                    return await call(*args)
        except RedisError as e:
            raise StoreError("%s cannot be read: %s" % (shard.where, e)) from None

    async def standing_by_tag(self, tag):
        index = shard_of(tag, len(self._shards))
        shard = self._shards[index]
        reply = await self._read(shard, shard.client.evalsha, self._by_tag_sha, 2, self._bests, self._tags,
                                 tag, PREFIX + "player:")
        if not reply:
            return None
        best, rank, players = map(int, reply)
        others = await asyncio.gather(*(self._count(k, [best]) for k in range(len(self._shards)) if k != index))
        for above, there in others:
            rank += above[best]
            players += there
        return Standing(tag, best, rank, players, False, False)

    async def top(self, limit):
        tops = await asyncio.gather(*(self._read(shard, shard.client.zrevrange, self._bests, 0, limit - 1, True)
                                      for shard in self._shards))
        # One set lists equal bests by member, highest first: the merge keeps that order.
        rows = sorted(itertools.chain.from_iterable(tops), key=lambda row: (row[1], row[0]), reverse=True)
        return [(tag_of_member(member), int(best)) for member, best in rows[:limit]]

    async def players(self):
        sizes = await asyncio.gather(*(self._read(shard, shard.client.zcard, self._bests) for shard in self._shards))
        return sum(int(size) for size in sizes)

    async def close(self):
        while self._waiting or self._batches:
            self._send_soon()
            await asyncio.gather(*self._batches, asyncio.sleep(0))
        for shard in self._shards:
            shard.close()
            await shard.client.close()
            await shard.client.connection_pool.disconnect()
        for counter in self._counters or ():
            if counter.checking is not None:
                counter.checking.cancel()
            counter.close()


def _ranked_everywhere(reply, shard, counts):
    """A submit's reply from its own shard (best, rank and players there, new player, improved)
    with the other shards' counts added: counts[k] is ({best: bests above it on shard k}, the
    players there)."""
    best, rank, players, fresh, improved = reply
    for k, counted in enumerate(counts):
        if k != shard:
            rank += counted[0][best]
            players += counted[1]
    return (best, rank, players, fresh, improved)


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


def bulk_load(url, rows, batch=20000):
    """Stores (device, best, reached_ms) rows of new players by pipelining, for benchmarks and
    tools, before the store serves; each row on its shard. Written in Redis's wire form straight to
    sockets: a client library's cost per command would dominate ten million rows. Returns the
    number of rows."""
    address = parse_url(url)
    if address.kind != "redis":
        raise StoreError("bulk loads go straight to the primaries (redis://)")
    count = len(address.shards)
    player = (PREFIX + "player:").encode()
    loaded = 0
    conns = [socket.create_connection(place) for place in address.shards]
    try:
        readers = [conn.makefile("rb") for conn in conns]

        def expect(index, replies):
            for _ in range(replies):
                line = readers[index].readline()
                if line.startswith(b"-") or not line:
                    raise StoreError("bulk load refused by %s: %s" % (
                        address.where(index), line.decode(errors="replace").strip()))

        for index, conn in enumerate(conns):
            want = shard_mark(index, count)
            conn.sendall(_command("SELECT", address.db) + _command("EVAL", MARK, 2, PREFIX + "shard", PREFIX + "bests",
                                                                 want, count))
            expect(index, 1)
            mark = readers[index].readline()
            if mark.startswith(b"$"):
                mark = readers[index].readline()
            if mark.rstrip(b"\r\n").decode(errors="replace") != want:
                raise StoreError("%s is not shard %s" % (address.where(index), want))
        unread = [0] * count  # replies of the batch before: read while the servers work on the next one
        it = iter(rows)
        while True:
            commands = [[] for _ in range(count)]
            zadds = [["ZADD", PREFIX + "bests"] for _ in range(count)]
            tags = [["HSET", PREFIX + "tags"] for _ in range(count)]
            for device, best, reached in itertools.islice(it, batch):
                tag = player_tag(device)
                index = shard_of(tag, count)
                zadds[index] += [best, order_member(reached, tag)]
                tags[index] += [tag, device]
                key, b, r = player + device.encode(), b"%d" % best, b"%d" % reached
                commands[index].append(b"*6\r\n$4\r\nHSET\r\n$%d\r\n%s\r\n$4\r\nbest\r\n$%d\r\n%s\r\n"
                                       b"$7\r\nreached\r\n$%d\r\n%s\r\n" % (len(key), key, len(b), b, len(r), r))
            for index in range(count):
                expect(index, unread[index])
                unread[index] = 0
            if not any(commands):
                return loaded
            for index in range(count):
                if commands[index]:
                    loaded += len(commands[index])
                    commands[index] += [_command(*zadds[index]), _command(*tags[index])]
                    conns[index].sendall(b"".join(commands[index]))
                    unread[index] = len(commands[index])
    finally:
        for conn in conns:
            conn.close()


if __name__ == "__main__":  # a quick look at a store: python3 redis_store.py ADDRESS
    import sys

    async def show(address):
        store = await RedisStore.open(address)
        try:
            print("%s: %d players; the best 10: %s" % (store.where, await store.players(), await store.top(10)))
        finally:
            await store.close()

    asyncio.run(show(sys.argv[1]))
