#!/usr/bin/env python3
"""Failover campaign: past one machine, the primary dies and the services carry on by themselves.

    failover_campaign.py [--failovers 5] [--seed N] [--replicas 1]

Runs, on 127.0.0.1 in a temporary folder: a Redis primary with two replicas, three sentinels
(quorum 2) and two service processes that follow the sentinels (--store sentinel://...; each
submit waits until a replica holds the new best). Under write load through both services it
kill -9s the primary at a random moment, measures how long submits failed, restarts the killed
server (the sentinels make it a replica of the promoted one) and waits until both replicas are in
sync before the next round. At the end every best a client saw acknowledged must be in the store.
--replicas 0 shows what asynchronous replication (no WAIT) does here.
Exit status 0 when none was lost and every failover ended.
"""

import argparse
import contextlib
import os
import random
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.dirname(HERE)]

import redis_servers  # noqa: E402
from redis_servers import RedisServer, Sentinels  # noqa: E402
from service_process import NO_LIMITS, ServiceProcess  # noqa: E402
from stored_bests import stored_bests  # noqa: E402
from write_load import WriteLoad, check_bests  # noqa: E402

# A failover (down-after 1 s, then the vote) ends within a few seconds; the margin is for a busy
# machine, where a sentinel may sit in TILT (below) for 30 s first.
SETTLE_SECONDS = 90
# A restarted old primary still says it is a primary. The sentinels turn it into a replica only
# after it has said so for eight seconds, and then it takes a full copy: about 10 s here when the
# machine is idle. A sentinel starved of CPU for 2 s goes into its 30 s TILT mode and acts on
# nothing meanwhile, so a busy machine (make test's parallel builds) can take 40 s or more.
REJOIN_SECONDS = 120


def wait_for(condition, seconds, what):
    """Seconds it took; a RuntimeError naming `what` after `seconds`."""
    started = time.monotonic()
    while not condition():
        if time.monotonic() - started > seconds:
            raise RuntimeError("gave up waiting %d s: %s" % (seconds, what))
        time.sleep(0.05)
    return time.monotonic() - started


def replicas_in_sync(primary_port, want):
    """True when the primary has `want` replicas online that acknowledged within the last second."""
    if primary_port is None:
        return False
    try:
        fields = redis_servers.info(primary_port, "replication")
    except OSError:
        return False
    if fields.get("role") != "master":
        return False
    online = [v for k, v in fields.items() if k.startswith("slave") and k[5:].isdigit()
              and "state=online" in v and v.rsplit("lag=", 1)[-1] in ("0", "1")]
    return len(online) >= want


def campaign(failovers, seed, folder, log=print, clients=8, replicas=1):
    """(failover seconds per round, acknowledged submits, missing, too_high)."""
    rng = random.Random(seed)
    outages = []
    with contextlib.ExitStack() as stack:
        primary = stack.enter_context(RedisServer(os.path.join(folder, "redis-0")))
        servers = {primary.port: primary}
        for i in (1, 2):
            r = stack.enter_context(RedisServer(os.path.join(folder, "redis-%d" % i), replica_of=primary.port))
            servers[r.port] = r
        wait_for(lambda: replicas_in_sync(primary.port, 2), SETTLE_SECONDS, "two replicas in sync")
        sentinels = stack.enter_context(Sentinels(os.path.join(folder, "sentinels"), primary.port))
        url = sentinels.url(replicas=replicas)
        wait_for(lambda: all(redis_servers.sentinel_sees(s.port, 2) for s in sentinels.members),
                 SETTLE_SECONDS, "the sentinels to know each other and both replicas")
        fronts = [stack.enter_context(ServiceProcess(url, extra=NO_LIMITS)) for _ in range(2)]
        load = WriteLoad([f.port for f in fronts], clients=clients, seed=seed, prefix="failover").start()
        try:
            for round_ in range(failovers):
                time.sleep(rng.uniform(0.5, 1.5))
                old = sentinels.agreed_primary_port()
                killed_at = time.monotonic()
                servers[old].kill()
                wait_for(lambda: sentinels.agreed_primary_port() not in (None, old), SETTLE_SECONDS,
                         "the sentinels to agree on a promoted replica")
                new = sentinels.agreed_primary_port()
                # Submits succeed again once the fronts found the new primary and its remaining
                # replica confirms: wait for a stretch of 0.5 s without failures.
                wait_for(lambda: not load.failures_between(time.monotonic() - 0.5, time.monotonic())
                         and time.monotonic() - killed_at > 0.5, SETTLE_SECONDS, "submits to succeed again")
                failed = load.failures_between(killed_at, time.monotonic())
                outage = (failed[-1] - killed_at) if failed else 0.0
                outages.append(outage)
                log("highscore failover %d: primary %d killed, %s promoted; submits failed for %.2f s (%d failed)" % (
                    round_ + 1, old, new, outage, len(failed)))
                servers[old].start()
                try:
                    # (The primary as the sentinels name it now: a second failover may have
                    # followed the first.)
                    rejoin = wait_for(lambda: replicas_in_sync(sentinels.agreed_primary_port(), 2),
                                      REJOIN_SECONDS, "the old primary to rejoin as a replica")
                except RuntimeError as e:
                    raise RuntimeError("%s; a sentinel's log ends: %s" % (e, sentinels.members[0].log_tail(4)))
                log("highscore failover %d: the old primary rejoined as a replica in %.1f s" % (round_ + 1, rejoin))
            time.sleep(0.5)
        finally:
            load.stop()
        for f in fronts:
            f.stop()
        bests = stored_bests(url, sorted(load.sent))
        missing, too_high = check_bests(load, bests.get)
    log("highscore failover (replicas=%d): %d failovers, %d acknowledged submits, %d devices: %d acknowledged bests lost, "
        "%d above anything sent; failed submits per failover: %s s" % (
            replicas, failovers, load.successes, len(load.sent), len(missing), len(too_high),
            ", ".join("%.2f" % o for o in outages)))
    for device, acked, stored in missing[:10]:
        log("  lost: %s acknowledged %d, stored %s" % (device, acked, stored))
    return outages, load.successes, missing, too_high


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--failovers", type=int, default=5)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    parser.add_argument("--replicas", type=int, default=1, help="replicas each submit waits for")
    args = parser.parse_args()
    reason = redis_servers.missing()
    if reason:
        sys.exit("highscore failover: not run: %s" % reason)
    print("highscore failover: seed %d" % args.seed)
    folder = tempfile.mkdtemp(prefix="quillory-failover-")
    try:
        outages, acknowledged, missing, too_high = campaign(args.failovers, args.seed, folder,
                                                            replicas=args.replicas)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    sys.exit(1 if missing or too_high or not acknowledged else 0)


if __name__ == "__main__":
    main()
