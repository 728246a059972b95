#!/usr/bin/python3
"""The highscore service under load, at 10,000,000 stored players, on each store.

Fills each store with 10,000,000 players (SQLite in one big transaction, Redis by pipelining to a
private redis-server with its append-only file synced on every write), starts the service on a
free port of 127.0.0.1 and loads it with wrk (C, epoll, its own threads: the load does not come
from a Python loop), 32 connections kept open, each posting well-formed submits of the game: half
from devices already stored (random ones, random scores, so some raise their best and some do
not), half from new devices. wrk records each request's latency; the bench reports submits per
second and the 99th percentile, for SQLite with one process and for Redis with 1, 2 and 4 service
processes (--workers), on one redis-server, on three that share the players (shards), and on
those three with a replica each that counts there for the other shards (count_on=: ranks a
moment behind the other shards), each beside the same processes' /ping with the same clients:
the floor, what the HTTP side alone costs; and the cores each part took while the submits ran
(the redis-servers, the service's processes, wrk). Every 200 is durable when it is sent: SQLite
has committed with a full sync, Redis has synced its append-only file. The service's per-client
limits are lifted for the run (all of wrk's clients come from one address). `--only redis`,
`--redis shards,replicas` and `--workers 1,4` run a part of it.

Goals, on a machine of 8 cores or more: SQLite >= 5,000 submits/s at p99 <= 20 ms; Redis with 4
processes >= 3 x its one-process rate and >= 25,000 submits/s at p99 <= 20 ms (a goals line for
each form of Redis; the last line gives the sharded Redis's, with exact ranks). The last line:
    highscore: <r> req/s, p99 <ms> ms at 10000000 players (redis, 4 workers); sqlite <r> req/s, p99 <ms> ms
"""

import argparse
import asyncio
import os
import random
import resource
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE_DIR = "@CMAKE_SOURCE_DIR@"  # filled in by CMake
SERVICE_DIR = os.path.join(SOURCE_DIR, "highscore")
sys.path[:0] = [SERVICE_DIR, os.path.join(SERVICE_DIR, "tests")]

import redis_servers  # noqa: E402
from redis_store import bulk_load  # noqa: E402
from service_process import NO_LIMITS, ServiceProcess  # noqa: E402
from sqlite_store import SqliteStore  # noqa: E402

PLAYERS = 10_000_000
SHARDS = 3
# The forms of Redis measured: one server; shards; shards each with a replica that counts there for
# the other shards' submits (count_on=, whose ranks may be a moment behind the other shards).
LAYOUTS = ("one", "shards", "replicas")
LAYOUT_NAMES = {"one": "", "shards": " %d shards", "replicas": " %d shards counted on replicas"}


def layout_name(layout, shards):
    return LAYOUT_NAMES[layout] % shards if "%" in LAYOUT_NAMES[layout] else LAYOUT_NAMES[layout]
# The form the last line gives, the first of these measured: exact ranks first.
LAST_LINE = ("shards", "one", "replicas")
CLIENTS = 32
WRK_THREADS = 4
GAME_ID = "4417209935261803"

# One request per call; `tid` (set by setup) and the run's nonce keep new devices new.
LOAD_SCRIPT = r"""
local threads = 0
function setup(thread)
  threads = threads + 1
  thread:set("tid", threads)
end
function init(args)
  path = args[1]
  nonce = args[2]
  players = tonumber(args[3])
  math.randomseed(tid * 7919 + tonumber(nonce))
  wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
  count = 0
end
function request()
  count = count + 1
  local device
  if math.random() < 0.5 then
    device = string.format("bench-%08d", math.random(0, players - 1))
  else
    device = string.format("new-%s-%d-%d", nonce, tid, count)
  end
  local body = "Di=" .. device .. "&Gi=GAME_ID&Gv=16&Gr=1&Dt=0&S=" .. math.random(0, 300000) .. "&P="
  return wrk.format("POST", path, nil, body)
end
function done(summary, latency, requests)
  local e = summary.errors
  io.write(string.format("result %d %d %d %d %d\n", summary.requests, summary.duration,
    latency:percentile(99), latency:percentile(50), e.connect + e.read + e.write + e.status + e.timeout))
end
""".replace("GAME_ID", GAME_ID)


def players(count):
    """count devices named bench-NNNNNNNN with scores like a real game's: most players low, a few
    far ahead (log-normal, median about 8,000), reached over the day before."""
    rng = random.Random(20240611)
    start_ms = int(time.time() * 1000) - 86_400_000
    step = 86_400_000 / count
    return (("bench-%08d" % i, min(int(rng.lognormvariate(9.0, 1.0)), 2_000_000), start_ms + int(i * step))
            for i in range(count))


def fill_sqlite(path, count):
    store = SqliteStore(path)
    store.add_many(players(count))
    asyncio.run(store.close())


def cpu_seconds(pid):
    """User and system CPU seconds a process has used so far (0 once it is gone)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def service_pids(service):
    """The service's process and its workers."""
    children = subprocess.run(["pgrep", "-P", str(service.process.pid)], capture_output=True, text=True).stdout
    return [service.process.pid] + [int(pid) for pid in children.split()]


def load(port, path, seconds, script, nonce, count):
    """(requests/s, p99 ms, p50 ms) of wrk's clients against path."""
    out = subprocess.run(
        ["wrk", "-t", str(WRK_THREADS), "-c", str(CLIENTS), "-d", "%ds" % seconds, "--timeout", "5s", "-s", script,
         "http://127.0.0.1:%d%s" % (port, path), "--", path, str(nonce), str(count)],
        capture_output=True, text=True, check=True).stdout
    result = [line for line in out.splitlines() if line.startswith("result ")]
    if not result:
        sys.exit("highscore: wrk gave no result:\n" + out)
    requests, duration_us, p99_us, p50_us, errors = map(int, result[-1].split()[1:])
    if errors:
        sys.exit("highscore: %d of %d requests failed against %s (status other than 200, or no reply)" % (
            errors, requests, path))
    return requests / (duration_us / 1e6), p99_us / 1000.0, p50_us / 1000.0


def measure(label, store, workers, seconds, script, count, store_pids=()):
    """{path: (rate, p99, p50)} for /ping and /hscore4 of one service (`workers` processes);
    `store_pids` the store's server processes, whose cores are counted beside the service's."""
    t0 = time.monotonic()
    service = ServiceProcess(store, workers=workers, extra=NO_LIMITS)
    started = time.monotonic() - t0
    try:
        nonce = random.randrange(10 ** 9)
        load(service.port, "/ping", 1, script, nonce, count)  # warm-up, not counted
        load(service.port, "/hscore4", 1, script, nonce + 1, count)
        figures = {"/ping": load(service.port, "/ping", seconds, script, nonce + 2, count)}
        pids = {"store": list(store_pids), "service": service_pids(service)}
        before = {part: sum(cpu_seconds(pid) for pid in group) for part, group in pids.items()}
        wrk_before = resource.getrusage(resource.RUSAGE_CHILDREN)
        t1 = time.monotonic()
        figures["/hscore4"] = load(service.port, "/hscore4", seconds, script, nonce + 3, count)
        wall = time.monotonic() - t1
        wrk_after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cores = {part: (sum(cpu_seconds(pid) for pid in group) - before[part]) / wall for part, group in pids.items()}
        cores["wrk"] = (wrk_after.ru_utime + wrk_after.ru_stime - wrk_before.ru_utime - wrk_before.ru_stime) / wall
    finally:
        status = service.stop(timeout=60)
    if status != 0:
        sys.exit("highscore: the service (%s) stopped with status %s" % (label, status))
    rate, p99, p50 = figures["/hscore4"]
    floor_rate, floor_p99, floor_p50 = figures["/ping"]
    print("highscore %-28s submits %7.0f/s, p50 %6.2f ms, p99 %6.2f ms | /ping %7.0f/s, p50 %5.2f ms, p99 %5.2f ms"
          " | cores: %s service %.2f, wrk %.2f (started in %.1f s)" % (
              label + ":", rate, p50, p99, floor_rate, floor_p50, floor_p99,
              "redis %.2f," % cores["store"] if store_pids else "", cores["service"], cores["wrk"], started), flush=True)
    return rate, p99


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=int, default=8, help="length of each measured run")
    parser.add_argument("--players", type=int, default=PLAYERS, help=argparse.SUPPRESS)
    parser.add_argument("--only", choices=("sqlite", "redis"), help="one store alone")
    parser.add_argument("--shards", type=int, default=SHARDS, help=argparse.SUPPRESS)
    parser.add_argument("--redis", default=",".join(LAYOUTS),
                        help="the Redis forms to measure, of %s (default: all)" % ", ".join(LAYOUTS))
    parser.add_argument("--workers", default="1,2,4", help="the numbers of service processes (default 1,2,4)")
    args = parser.parse_args()
    layouts = args.redis.split(",")
    workers_list = [int(w) for w in args.workers.split(",")]
    if not set(layouts) <= set(LAYOUTS) or not layouts or 1 not in workers_list or 4 not in workers_list:
        parser.error("--redis takes some of %s; --workers needs 1 and 4 among its numbers" % ",".join(LAYOUTS))
    if not shutil.which("wrk"):
        sys.exit("highscore: wrk is missing (tools/install-deps.sh --test installs it)")
    reason = redis_servers.missing()
    if reason:
        sys.exit("highscore: %s" % reason)
    cores = len(os.sched_getaffinity(0))
    print("highscore: %d cores here (goals are for 8 or more); wrk: %d threads, %d connections" % (
        cores, WRK_THREADS, CLIENTS), flush=True)

    count = args.players
    work = tempfile.mkdtemp(prefix="quillory-highscore-bench-")
    servers = []
    try:
        script = os.path.join(work, "submit.lua")
        with open(script, "w") as f:
            f.write(LOAD_SCRIPT)

        sqlite_rate = sqlite_p99 = 0
        if args.only != "redis":
            db = os.path.join(work, "highscore.db")
            t0 = time.monotonic()
            fill_sqlite(db, count)
            print("highscore: sqlite filled with %d players in %.0f s (one transaction)" % (
                count, time.monotonic() - t0), flush=True)
            sqlite_rate, sqlite_p99 = measure("sqlite, 1 process", "sqlite:" + db, 1, args.seconds, script, count)
            os.remove(db)
            if args.only:
                return

        figures = {}  # layout: {workers: (rate, p99)}
        for shards in (1, args.shards):
            forms = [layout for layout in layouts if (shards == 1) == (layout == "one")]
            if not forms:
                continue
            group = [redis_servers.RedisServer(os.path.join(work, "redis-%d-%d" % (shards, i))) for i in range(shards)]
            servers += group
            url = redis_servers.shards_url(group)
            t0 = time.monotonic()
            bulk_load(url, players(count))
            print("highscore: redis (%s) filled with %d players in %.0f s (pipelined); %s used" % (
                "one server" if shards == 1 else "%d shards" % shards, count, time.monotonic() - t0,
                " + ".join(redis_servers.info(s.port, "memory")["used_memory_human"] for s in group)), flush=True)
            pids = [s.process.pid for s in group]
            counters = []
            for layout in forms:
                if layout == "replicas":
                    # A replica of each shard, without an append-only file of its own, counts there
                    # for the other shards' submits (count_on=): each 200 still waits for its own
                    # shard's sync, but the ranks count the other shards as their replicas hold
                    # them, a moment behind (redis_store.py).
                    t0 = time.monotonic()
                    counters = [redis_servers.RedisServer(os.path.join(work, "replica-%d" % i), replica_of=s.port,
                                                          extra="appendonly no\n") for i, s in enumerate(group)]
                    servers += counters
                    for counter in counters:
                        redis_servers.wait_for_sync(counter.port, seconds=600)
                    print("highscore: a replica of each shard synced in %.0f s" % (time.monotonic() - t0), flush=True)
                    url = "%s?count_on=%s" % (redis_servers.shards_url(group), ",".join(
                        "127.0.0.1:%d" % c.port for c in counters))
                    pids += [c.process.pid for c in counters]
                rates = figures[layout] = {}
                for workers in workers_list:
                    rates[workers] = measure("redis%s, %d worker%s" % (layout_name(layout, shards), workers,
                                                                      "s" if workers > 1 else ""),
                                             url, workers, args.seconds, script, count, pids)
            for s in group + counters:
                s.stop()
        for layout, rates in figures.items():
            one, four = rates[1][0], rates[4][0]
            print("highscore goals: sqlite %.0f/s (>= 5000) at p99 %.1f ms (<= 20); redis%s, 4 workers %.0f/s "
                  "(>= 25000, >= 3 x %.0f = %.0f) at p99 %.1f ms (<= 20)" % (
                      sqlite_rate, sqlite_p99, layout_name(layout, args.shards), four, one, 3 * one, rates[4][1]))
        last = figures[[layout for layout in LAST_LINE if layout in figures][0]]
        print("highscore: %.0f req/s, p99 %.2f ms at %d players (redis, 4 workers); sqlite %.0f req/s, p99 %.2f ms" % (
            last[4][0], last[4][1], count, sqlite_rate, sqlite_p99))
    finally:
        for s in servers:
            s.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
