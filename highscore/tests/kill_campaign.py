#!/usr/bin/env python3
"""Kill campaign: nothing the service acknowledged is lost when it dies.

    kill_campaign.py [--store sqlite|redis|sharded-redis|all] [--kills 50] [--seed N]

Under write load (clients posting new bests and keeping the highest one each device saw
acknowledged), kill -9 the service at random moments, and for Redis also the redis-server (with
the players sharded over three servers, one of them at random), or both at once; restart what was killed on the same port and folder, and read the store: every best
acknowledged before the kill must be there (a best only rises, so the load that goes on cannot
hide a loss). At the end every device's stored best must be at least its highest acknowledged
score, and never above anything sent.
Everything runs on 127.0.0.1 in a temporary folder and stops by itself. Exit status 0 when nothing
was lost, for each store.
"""

import argparse
import os
import random
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.dirname(HERE)]

import redis_servers  # noqa: E402
from redis_servers import RedisServer, free_port  # noqa: E402
from service_process import NO_LIMITS, ServiceProcess  # noqa: E402
from stored_bests import stored_bests  # noqa: E402
from write_load import WriteLoad, check_bests  # noqa: E402


SHARDS = 3


def campaign(kind, kills, seed, folder, log=print, clients=8):
    """(kills done, acknowledged, missing, too_high) for one store kind ("sqlite", "redis" or
    "sharded-redis")."""
    rng = random.Random(seed)
    redis = []
    if kind == "redis":
        redis = [RedisServer(os.path.join(folder, "redis"))]
        url = redis[0].url
    elif kind == "sharded-redis":
        redis = [RedisServer(os.path.join(folder, "redis-%d" % i)) for i in range(SHARDS)]
        url = redis_servers.shards_url(redis)
    else:
        url = "sqlite:" + os.path.join(folder, "highscore.db")
    service = ServiceProcess(url, port=free_port(), extra=NO_LIMITS)
    load = WriteLoad([service.port], clients=clients, seed=seed, prefix="kill%s" % kind).start()
    victims = {"service": 0, "redis-server": 0, "both": 0}
    lost = {}  # device -> (acknowledged, stored) of a best missing after a restart
    try:
        for _ in range(kills):
            time.sleep(rng.uniform(0.15, 0.8))
            victim = "service" if not redis else rng.choice(list(victims))
            victims[victim] += 1
            if victim in ("service", "both"):
                service.kill()
            if victim in ("redis-server", "both"):
                rng.choice(redis).kill()
            time.sleep(rng.uniform(0.0, 0.1))
            acknowledged = load.acknowledged()  # all of them before the kill: it has ended
            for server in redis:
                if not server.running:
                    server.start()
            if service.process is None:
                service.start()
            stored = stored_bests(url, sorted(acknowledged))
            for device, best in acknowledged.items():
                if stored.get(device, -1) < best:
                    lost.setdefault(device, (best, stored.get(device)))
        time.sleep(0.5)
    finally:
        load.stop()
        status = service.stop()
    try:
        if status != 0:
            log("highscore kill (%s): the service's last run ended with status %s" % (kind, status))
        bests = stored_bests(url, sorted(load.sent))
        missing, too_high = check_bests(load, bests.get)
        missing += [(device, acked, stored) for device, (acked, stored) in sorted(lost.items())]
    finally:
        for server in redis:
            server.stop()
    log("highscore kill (%s): %d kills (%s), %d acknowledged submits, %d failed while down, "
        "%d devices: %d acknowledged bests lost, %d above anything sent" % (
            kind, kills, ", ".join("%s %d" % v for v in victims.items() if v[1]), load.successes,
            len(load.failures), len(load.sent), len(missing), len(too_high)))
    for device, acked, stored in missing[:10]:
        log("  lost: %s acknowledged %d, stored %s" % (device, acked, stored))
    return kills, load.successes, missing, too_high


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--store", choices=("sqlite", "redis", "sharded-redis", "all"), default="all")
    parser.add_argument("--kills", type=int, default=50)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    args = parser.parse_args()
    kinds = ["sqlite", "redis", "sharded-redis"] if args.store == "all" else [args.store]
    print("highscore kill: seed %d" % args.seed)
    failed = False
    for kind in kinds:
        if kind != "sqlite" and redis_servers.missing():
            print("highscore kill (%s): not run: %s" % (kind, redis_servers.missing()))
            failed = True
            continue
        folder = tempfile.mkdtemp(prefix="quillory-kill-%s-" % kind)
        try:
            _, acknowledged, missing, too_high = campaign(kind, args.kills, args.seed, folder)
            failed = failed or bool(missing or too_high) or acknowledged == 0
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
