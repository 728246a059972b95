#!/usr/bin/env python3
"""The install test's look at the highscore service under systemd (tests/deb/install_test.sh).

    install_check.py            inside the booted root: waits for the service to listen on the
                                loopback address of the root's own network, posts a submit and
                                prints, as one JSON object, the unit's state, the reply, the
                                journal's last lines and the sandbox of the service's process as
                                the kernel reports it
    install_check.py --judge J  on the machine: exits 0 when that object shows the service
                                active, rank 1, and a process of no privilege
"""

import json
import subprocess
import sys
import time
import urllib.request

# Above the 1,200 that the test posted by the command line, which the unit finds in its state
# folder: rank 1 of 2.
SUBMIT = b"Di=deb-check-unit&Gi=4417209935261803&Gv=16&Gr=1&Dt=0&S=1500&P="
PROCESS_FIELDS = ("Uid", "NoNewPrivs", "Seccomp", "CapEff", "CapBnd")


def show(prop):
    return subprocess.run(["systemctl", "show", "-P", prop, "quillory-highscore"],
                          capture_output=True, text=True).stdout.strip()


def listening_port():
    """The port of the one socket listening on 127.0.0.1 in the root's own network, if any."""
    with open("/proc/net/tcp") as table:
        for line in table.readlines()[1:]:
            local, state = line.split()[1], line.split()[3]
            address, port = local.split(":")
            if state == "0A" and address == "0100007F":
                return int(port, 16)
    return None


def look():
    port = None
    for _ in range(100):
        port = listening_port()
        if port:
            break
        time.sleep(0.1)
    log = subprocess.run(["journalctl", "-b", "-o", "cat", "-u", "quillory-highscore"],
                         capture_output=True, text=True).stdout
    result = {"active": show("ActiveState"), "port": port, "journal": log.strip().splitlines()[-3:]}
    if port:
        with urllib.request.urlopen("http://127.0.0.1:%d/hscore4" % port, SUBMIT, timeout=10) as reply:
            result["reply"] = json.load(reply)
        with open("/proc/%s/status" % show("MainPID")) as status:
            fields = dict(line.split(":", 1) for line in status)
        # Uid: the real one first; the rest are single values.
        result["process"] = {k: fields[k].split()[0] for k in PROCESS_FIELDS}
    print(json.dumps(result))


def judge(text):
    try:
        r = json.loads(text)
    except ValueError:
        return False
    p = r.get("process", {})
    return (r.get("active") == "active" and r.get("reply", {}).get("R") == 1
            and "of 2 players" in r.get("reply", {}).get("I", "")
            and p.get("Uid") not in (None, "0") and p.get("NoNewPrivs") == "1"
            and p.get("Seccomp") == "2"  # a system call filter
            and int(p.get("CapEff", "1"), 16) == 0 and int(p.get("CapBnd", "1"), 16) == 0)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--judge":
        sys.exit(0 if judge(sys.argv[2]) else 1)
    look()
