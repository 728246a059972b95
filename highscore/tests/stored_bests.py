"""What a store holds for given devices, read straight from it (never through the service under
test), for the campaigns' final check."""

import sqlite3

from redis_store import PREFIX, parse_url, shard_of
from store import player_tag


def stored_bests(url, devices):
    """{device: best} of the devices the store knows."""
    if url.startswith("sqlite:"):
        with sqlite3.connect("file:%s?mode=ro" % url[len("sqlite:"):], uri=True) as db:
            rows = {}
            for i in range(0, len(devices), 500):
                chunk = devices[i:i + 500]
                rows.update(db.execute("SELECT device, best FROM players WHERE device IN (%s)" % ",".join(
                    "?" * len(chunk)), chunk).fetchall())
            return rows
    import redis  # the plain client: this check runs outside any event loop

    address = parse_url(url)
    if address.kind == "redis":
        clients = [redis.Redis(host=host, port=port, db=address.db, decode_responses=True)
                   for host, port in address.shards]
    else:
        from redis.sentinel import Sentinel
        sentinel = Sentinel(address.sentinels, socket_timeout=2)
        clients = [sentinel.master_for(name, db=address.db, decode_responses=True) for name in address.shards]
    try:
        pipes = [client.pipeline(transaction=False) for client in clients]
        for device in devices:
            pipes[shard_of(player_tag(device), len(clients))].hget(PREFIX + "player:" + device, "best")
        bests = [iter(pipe.execute()) for pipe in pipes]
        rows = {}
        for device in devices:
            best = next(bests[shard_of(player_tag(device), len(clients))])
            if best is not None:
                rows[device] = int(best)
        return rows
    finally:
        for client in clients:
            client.close()
