"""What a store holds for given devices, read straight from it (never through the service under
test), for the campaigns' final check."""

import sqlite3

from redis_store import PREFIX, parse_url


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

    kind, address, _ = parse_url(url)
    if kind == "redis":
        host, port, db = address
        client = redis.Redis(host=host, port=port, db=db, decode_responses=True)
    else:
        from redis.sentinel import Sentinel
        sentinels, name, db = address
        client = Sentinel(sentinels, socket_timeout=2).master_for(name, db=db, decode_responses=True)
    try:
        pipe = client.pipeline(transaction=False)
        for device in devices:
            pipe.hget(PREFIX + "player:" + device, "best")
        return {device: int(best) for device, best in zip(devices, pipe.execute()) if best is not None}
    finally:
        client.close()
