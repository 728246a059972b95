#!/usr/bin/env python3
"""Runs a command (the game) beside the local highscore service.

    with_service.py [--port 8642] -- COMMAND [ARGS...]

When nothing listens on 127.0.0.1:PORT, makes the game's data folder the player's alone (0700),
starts highscore.py on that port in the background with a private umask (its files 0600), waits
until it listens, runs the command, and stops the service (SIGTERM to its pid) once the command
has ended. SIGHUP (a closed terminal), SIGINT and SIGTERM are passed on to the command, and the
service is stopped when the command has ended; should this wrapper itself be killed, the kernel
sends the service a SIGTERM. When a highscore service already listens on the port, just runs the
command. When another program listens there, says so in one line and runs nothing, so that the
game never hands that program the device identifier. Exits with the command's status.
"""

import argparse
import http.client
import os
import signal
import socket
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The service's own folder: highscore.py, and store.py with the data folder's rule.
SERVICE_DIR = os.path.normpath(os.path.join(HERE, "..", "..", "highscore"))
HOST = "127.0.0.1"
PRIVATE_UMASK = 0o077

sys.path.insert(0, SERVICE_DIR)
from child import end_with_parent, stop as stop_service  # noqa: E402
from store import data_folder  # noqa: E402


def listening(port):
    try:
        with socket.create_connection((HOST, port), timeout=0.5):
            return True
    except OSError:
        return False


def speaks_highscore(port):
    """Whether what listens on the port answers as the highscore service does: an empty submit is
    refused with status 600. The probe carries no device identifier."""
    try:
        connection = http.client.HTTPConnection(HOST, port, timeout=2)
        connection.request("POST", "/hscore4", body=b"",
                           headers={"Content-Type": "application/x-www-form-urlencoded"})
        status = connection.getresponse().status
        connection.close()
        return status == 600
    except (OSError, http.client.HTTPException):
        return False


def private_data_folder():
    """Makes the game's data folder (and any missing parent) 0700, or narrows it to the player
    when others could read it; the game and the service keep their files in it."""
    folder = data_folder()
    old = os.umask(PRIVATE_UMASK)
    try:
        os.makedirs(folder, exist_ok=True)
    finally:
        os.umask(old)
    mode = os.stat(folder).st_mode & 0o777
    if mode & 0o077:
        os.chmod(folder, mode & 0o700)


def service_child_setup():
    """In the service's process before it starts: its files are the player's alone, and it gets
    a SIGTERM should this wrapper die without stopping it."""
    os.umask(PRIVATE_UMASK)
    end_with_parent()


def start_service(port):
    """The service's process once it listens, or None (with a warning) when it did not start."""
    try:
        private_data_folder()
    except Exception as e:  # noqa: BLE001 - any reason leaves the game to play without a service
        print("warning: the game's data folder cannot be made (%s); playing without the highscore service" % e,
              file=sys.stderr)
        return None
    # A session of its own: a Ctrl-C meant for the game does not reach it; it is stopped below.
    service = subprocess.Popen([sys.executable, os.path.join(SERVICE_DIR, "highscore.py"), "--port", str(port)],
                               stdout=subprocess.PIPE, text=True, start_new_session=True,
                               preexec_fn=service_child_setup)
    line = service.stdout.readline()  # written once it listens
    if "listening on" not in line:
        service.wait()
        print("warning: the highscore service did not start; playing without it", file=sys.stderr)
        return None
    sys.stdout.write(line)
    sys.stdout.flush()
    service.stdout.close()
    return service


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8642)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command given")

    # A signal before the game runs means no game: the service, when started, is stopped again.
    game = None
    stop_asked = []  # the signals received

    def pass_on(signum, _frame):
        # The game ends on SIGTERM (a closed terminal's SIGHUP included) or SIGINT as it does when
        # run alone; the service is stopped once it has.
        stop_asked.append(signum)
        if game is not None and game.poll() is None:
            game.send_signal(signal.SIGINT if signum == signal.SIGINT else signal.SIGTERM)

    for signum in (signal.SIGHUP, signal.SIGINT, signal.SIGTERM):
        signal.signal(signum, pass_on)

    service = None
    if listening(args.port):
        if not speaks_highscore(args.port):
            print("play: another program listens on port %d, not the highscore service; stop it or choose "
                  "another port (make play HIGHSCORE_PORT=...)" % args.port, file=sys.stderr)
            sys.exit(1)
    else:
        service = start_service(args.port)

    status = 128 + stop_asked[0] if stop_asked else 1
    try:
        if not stop_asked:
            # exec gives the game the signals' usual handling; a Ctrl-C at the terminal reaches it too.
            game = subprocess.Popen(command)
            if stop_asked:  # came while the game was being started
                pass_on(stop_asked[-1], None)
            status = game.wait()
    finally:
        if service is not None:
            stop_service(service)
    sys.exit(status if status >= 0 else 128 - status)


if __name__ == "__main__":
    main()
