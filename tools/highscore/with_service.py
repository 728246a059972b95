#!/usr/bin/env python3
"""Runs a command (the game) beside the local highscore service.

    with_service.py [--port 8642] -- COMMAND [ARGS...]

When nothing listens on 127.0.0.1:PORT, starts highscore.py on that port in the background,
waits until it listens, runs the command, and stops the service (SIGTERM to its pid) once the
command has ended. When something already listens there, just runs the command. Exits with the
command's status.
"""

import argparse
import os
import signal
import socket
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
HOST = "127.0.0.1"


def listening(port):
    try:
        with socket.create_connection((HOST, port), timeout=0.5):
            return True
    except OSError:
        return False


def start_service(port):
    """The service's process once it listens, or None (with a warning) when it did not start."""
    # A session of its own: a Ctrl-C meant for the game does not reach it; it is stopped below.
    service = subprocess.Popen([sys.executable, os.path.join(HERE, "..", "..", "highscore", "highscore.py"), "--port", str(port)],
                               stdout=subprocess.PIPE, text=True, start_new_session=True)
    line = service.stdout.readline()  # written once it listens
    if "listening on" not in line:
        service.wait()
        print("warning: the highscore service did not start; playing without it", file=sys.stderr)
        return None
    sys.stdout.write(line)
    sys.stdout.flush()
    service.stdout.close()
    return service


def stop_service(service):
    service.send_signal(signal.SIGTERM)
    try:
        service.wait(timeout=10)
    except subprocess.TimeoutExpired:
        service.kill()
        service.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8642)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command given")

    service = None if listening(args.port) else start_service(args.port)
    game = None
    # While the game runs, a Ctrl-C is the game's to handle; a SIGTERM is passed on to it.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGTERM, lambda *_: game and game.send_signal(signal.SIGTERM))
    try:
        game = subprocess.Popen(command, preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        status = game.wait()
    finally:
        if service is not None:
            stop_service(service)
    sys.exit(status if status >= 0 else 128 - status)


if __name__ == "__main__":
    main()
