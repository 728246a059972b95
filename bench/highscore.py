#!/usr/bin/env python3
"""The local highscore service under load, at 1,000,000 stored players.

Fills a fresh database with 1,000,000 players (one transaction), starts the service on a free
port of 127.0.0.1 and runs 32 clients at once with wrk (C, epoll, its own threads, so that the
load does not come from a Python loop), each posting well-formed submits of the game: half from
devices already stored (random ones, random scores, so some raise their best and some do not),
half from new devices. Every request opens its own connection, as the submits of many players do.
wrk records each request's latency; the bench reports requests per second and the 99th percentile.

The floor, in the same run: the same clients with the same bodies against /ping of the same
service, which reads the request and answers "ok": what the HTTP side alone costs.

Goal: p99 <= 20 ms and >= 1,000 requests/s. The last line:
    highscore: <requests/s> req/s, p99 <ms> ms at 1000000 players
"""

import argparse
import os
import random
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

SOURCE_DIR = "@CMAKE_SOURCE_DIR@"  # filled in by CMake
SERVICE_DIR = os.path.join(SOURCE_DIR, "highscore")
sys.path.insert(0, SERVICE_DIR)

from legacy_store import SqliteStore  # noqa: E402

PLAYERS = 1_000_000
CLIENTS = 32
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
  wrk.headers["Connection"] = "close"
  count = 0
end
function request()
  count = count + 1
  local device
  if math.random() < 0.5 then
    device = string.format("bench-%07d", math.random(0, players - 1))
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


def fill(path, players):
    """players devices named bench-NNNNNNN with scores like a real game's: most players low, a few
    far ahead (log-normal, median about 8,000)."""
    rng = random.Random(20240611)
    store = SqliteStore(path)
    start_ms = int(time.time() * 1000) - 86_400_000
    store.add_many(("bench-%07d" % i, min(int(rng.lognormvariate(9.0, 1.0)), 2_000_000), start_ms + i)
                   for i in range(players))
    store.close()


def start_service(db):
    service = subprocess.Popen(
        [sys.executable, os.path.join(SERVICE_DIR, "highscore.py"), "--port", "0", "--db", db],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    line = service.stdout.readline()  # written once the service listens
    if "listening on http://127.0.0.1:" not in line:
        service.kill()
        service.wait()
        sys.exit("highscore: the service did not start: %s%s" % (line, service.stderr.read()))
    return service, int(line.split("127.0.0.1:")[1].split("/")[0])


def load(port, path, seconds, script, nonce):
    """(requests/s, p99 ms, p50 ms) of wrk's clients against path."""
    out = subprocess.run(
        ["wrk", "-t", "4", "-c", str(CLIENTS), "-d", "%ds" % seconds, "--timeout", "5s", "-s", script,
         "http://127.0.0.1:%d%s" % (port, path), "--", path, str(nonce), str(PLAYERS)],
        capture_output=True, text=True, check=True).stdout
    result = [line for line in out.splitlines() if line.startswith("result ")]
    if not result:
        sys.exit("highscore: wrk gave no result:\n" + out)
    requests, duration_us, p99_us, p50_us, errors = map(int, result[-1].split()[1:])
    if errors:
        sys.exit("highscore: %d of %d requests failed against %s" % (errors, requests, path))
    return requests / (duration_us / 1e6), p99_us / 1000.0, p50_us / 1000.0


def resident_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=int, default=5, help="length of each measured run")
    args = parser.parse_args()
    if not shutil.which("wrk"):
        sys.exit("highscore: wrk is missing (tools/install-deps.sh --test installs it)")

    work = tempfile.mkdtemp(prefix="quillory-highscore-bench-")
    service = None
    try:
        db = os.path.join(work, "highscore.db")
        t0 = time.monotonic()
        fill(db, PLAYERS)
        filled = time.monotonic() - t0
        t0 = time.monotonic()
        service, port = start_service(db)
        started = time.monotonic() - t0
        print("highscore: filled %d players in %.1f s; the service started in %.1f s" % (PLAYERS, filled, started))
        script = os.path.join(work, "submit.lua")
        with open(script, "w") as f:
            f.write(LOAD_SCRIPT)
        nonce = int(time.time())
        load(port, "/ping", 1, script, nonce)  # warm-up, not counted
        floor_rate, floor_p99, floor_p50 = load(port, "/ping", args.seconds, script, nonce + 1)
        rate, p99, p50 = load(port, "/hscore4", args.seconds, script, nonce + 2)
        resident = resident_mib(service.pid)
        service.terminate()
        status = service.wait(timeout=30)
        service = None
        if status != 0:
            sys.exit("highscore: the service stopped with status %d" % status)
        with sqlite3.connect(db) as check:
            stored = check.execute("SELECT COUNT(*) FROM players").fetchone()[0]
        print("highscore floor (/ping, same clients): %.0f req/s, p50 %.2f ms, p99 %.2f ms" % (
            floor_rate, floor_p50, floor_p99))
        print("highscore submit: p50 %.2f ms; service resident %.0f MiB; %d players stored after the run"
              " (goal: p99 <= 20 ms, >= 1000 req/s)" % (p50, resident, stored))
        print("highscore: %.0f req/s, p99 %.2f ms at %d players" % (rate, p99, PLAYERS))
    finally:
        if service is not None:
            service.terminate()
            try:
                service.wait(timeout=10)
            except subprocess.TimeoutExpired:
                service.kill()
                service.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
