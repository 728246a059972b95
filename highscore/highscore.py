#!/usr/bin/env python3
"""Quillory's highscore service.

    highscore.py [--host 127.0.0.1] [--port 8642]
                 [--db FILE | --store sqlite:PATH|redis://HOST:PORT/DB|sentinel://HOST:PORT,.../NAME/DB]
                 [--workers N] [--public-url URL] [--no-limits]

Serves the game's submits and the page of best scores (app.py) over HTTP (aiohttp) from one store
(store.py): by default an SQLite file in the game's data folder, held by one process; with
--store redis://... (or sentinel://..., the primary that Redis's sentinels name) any number of
processes (--workers N on one port, or copies on several machines) serve one Redis. --port 0
takes a free port. Once it listens the service writes one line to standard output naming the
address; SIGTERM or SIGINT stops it within a second.
"""

import argparse
import asyncio
import gc
import os
import signal
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from debian_python import need_aiohttp  # noqa: E402

need_aiohttp("highscore")

from app import make_handler  # noqa: E402
from http_guard import GuardedRunner, quiet_logs  # noqa: E402
from limits import Limits, NoLimits  # noqa: E402
from store import StoreError, default_address, open_store, shared_by_processes  # noqa: E402

DEFAULT_HOST = "127.0.0.1"
DEFAULT_PORT = 8642


def listening_line(host, port, players, address):
    shown = address[len("sqlite:"):] if address.startswith("sqlite:") else address
    return "highscore: listening on http://%s:%d/hscore4, %d %s in %s" % (
        "[%s]" % host if ":" in host else host, port, players, "player" if players == 1 else "players", shown)


async def serve(args, address, port, ready=None):
    """Runs one service process until SIGTERM or SIGINT. `ready` (a writable descriptor) is told
    the number of players once this process listens; without it the process writes the line."""
    loop = asyncio.get_running_loop()
    quiet_logs()
    stop = asyncio.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    # The port first: a second copy on the same port stops here, before it touches the store.
    # Connections that come while the store opens wait in the backlog.
    sock = listen_socket(args.host, port, reuse_port=args.workers > 1)
    port = sock.getsockname()[1]
    try:
        store = await open_store(address)
    except StoreError as e:
        sys.exit("highscore: %s" % e)
    # What start-up built lives as long as the service: keep it out of the collector's walks.
    gc.collect()
    gc.freeze()
    public_url = args.public_url or "http://%s:%d" % ("[%s]" % args.host if ":" in args.host else args.host, port)
    runner = GuardedRunner(make_handler(store, public_url, NoLimits() if args.no_limits else Limits()))
    await runner.setup()
    await runner.listen(sock)
    players = await store.players()
    if ready is None:
        print(listening_line(args.host, port, players, address), flush=True)
    else:
        os.write(ready, b"%d\n" % players)
        os.close(ready)
    await stop.wait()
    await runner.stop()
    await store.close()


def listen_socket(host, port, reuse_port):
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    sock = socket.socket(family, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if reuse_port:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    try:
        sock.bind((host, port))
    except OSError as e:
        sock.close()
        sys.exit("highscore: cannot listen on %s:%d: %s" % (host, port, e.strerror or e))
    sock.setblocking(False)
    sock.listen(1024)
    return sock


def supervise(args, address):
    """--workers N: N processes, each with its own socket on one port (SO_REUSEPORT, the kernel
    spreads the connections), restarted when one dies; stopped together."""
    # Holds the port (bound, not listening, so it takes no connections) for the workers to share.
    family = socket.AF_INET6 if ":" in args.host else socket.AF_INET
    holder = socket.socket(family, socket.SOCK_STREAM)
    holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    try:
        holder.bind((args.host, args.port))
    except OSError as e:
        sys.exit("highscore: cannot listen on %s:%d: %s" % (args.host, args.port, e.strerror or e))
    port = holder.getsockname()[1]
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(1))
    signal.signal(signal.SIGINT, lambda *_: stopping.append(1))

    def start_worker():
        r, w = os.pipe()
        pid = os.fork()
        if pid == 0:
            os.close(r)
            signal.signal(signal.SIGTERM, signal.SIG_DFL)
            signal.signal(signal.SIGINT, signal.SIG_DFL)
            try:
                asyncio.run(serve(args, address, port, ready=w))
                os._exit(0)
            except SystemExit as e:
                if e.code not in (None, 0):
                    print(e.code, file=sys.stderr, flush=True)
                os._exit(0 if e.code in (None, 0) else 1)
            except BaseException:
                os._exit(1)
        os.close(w)
        with os.fdopen(r) as f:
            line = f.readline()
        return pid, line

    workers = {}
    players = None
    for _ in range(args.workers):
        pid, line = start_worker()
        if not line.strip():
            for other in workers:
                os.kill(other, signal.SIGTERM)
            os.waitpid(pid, 0)
            sys.exit(1)
        workers[pid] = True
        players = int(line)
    print(listening_line(args.host, port, players, address), flush=True)
    while not stopping:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            break
        if not pid:
            time.sleep(0.05)  # a signal's handler runs in between
            continue
        if pid in workers and not stopping:
            del workers[pid]
            print("highscore: worker %d ended; starting another" % pid, file=sys.stderr, flush=True)
            time.sleep(0.2)
            new, line = start_worker()
            if line.strip():
                workers[new] = True
    for pid in workers:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    for pid in workers:
        try:
            os.waitpid(pid, 0)
        except ChildProcessError:
            pass
    holder.close()


def main(argv=None):
    parser = argparse.ArgumentParser(description="Quillory's highscore service.")
    parser.add_argument("--host", default=DEFAULT_HOST, help="address to listen on (default 127.0.0.1)")
    parser.add_argument("--port", type=int, default=DEFAULT_PORT, help="port (0: a free one)")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--db", help="the SQLite file (default: highscore.db in the game's data folder)")
    where.add_argument("--store", help="sqlite:PATH, redis://HOST:PORT[,HOST:PORT...]/DB (several: shards) or "
                       "sentinel://HOST:PORT,HOST:PORT/NAME[,NAME...]/DB")
    parser.add_argument("--workers", type=int, default=1, help="service processes on the one port (Redis only)")
    parser.add_argument("--public-url", help="the address players reach the service at, for the page link")
    parser.add_argument("--no-limits", action="store_true",
                        help="no rate limits (a benchmark, or a front server that limits by itself)")
    args = parser.parse_args(argv)
    if not 0 <= args.port <= 65535:
        parser.error("--port must be from 0 to 65535")
    if not 1 <= args.workers <= 256:
        parser.error("--workers must be from 1 to 256")
    if args.public_url is not None and not args.public_url.startswith(("http://", "https://")):
        parser.error("--public-url must start with http:// or https://")
    try:
        address = args.store or ("sqlite:" + args.db if args.db else default_address())
    except StoreError as e:
        sys.exit("highscore: %s" % e)
    if args.workers > 1 and not shared_by_processes(address):
        sys.exit("highscore: --workers %d needs a store that processes share (redis://...); an SQLite file "
                 "is held by one process" % args.workers)
    if args.workers > 1:
        supervise(args, address)
    else:
        asyncio.run(serve(args, address, args.port))


if __name__ == "__main__":
    main()
