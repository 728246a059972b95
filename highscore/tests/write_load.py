"""Write load for the campaigns: clients posting the game's submits to one or more services and
keeping, for every device, the highest score a service acknowledged (a 200 reply).

Each client thread owns its devices and raises their scores by random steps, so every 200 is a new
best that must survive whatever happens next. Failed submits (no reply, a refused connection, any
status but 200) are counted with the moment they happened; the client tries again after a short
pause, against the next service when there are several.
"""

import http.client
import random
import threading
import time

from running import body


class WriteLoad:
    def __init__(self, ports, clients=8, devices_per_client=50, seed=1, prefix="load"):
        self.ports = list(ports)  # a list the caller may change while the load runs
        self.acked = {}   # device -> highest acknowledged score
        self.sent = {}    # device -> highest score ever sent (acknowledged or not)
        self.failures = []  # monotonic times of failed submits
        self.successes = 0
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._threads = [threading.Thread(target=self._client, args=(i, devices_per_client, seed, prefix),
                                          daemon=True) for i in range(clients)]

    def start(self):
        for t in self._threads:
            t.start()
        return self

    def stop(self):
        self._stop.set()
        for t in self._threads:
            t.join()

    def _client(self, index, devices, seed, prefix):
        rng = random.Random(seed * 1000 + index)
        names = ["%s-%d-%d" % (prefix, index, k) for k in range(devices)]
        scores = {name: 0 for name in names}
        connection = None
        turn = index
        while not self._stop.is_set():
            device = rng.choice(names)
            score = scores[device] + rng.randint(1, 1000)
            scores[device] = score
            with self._lock:
                self.sent[device] = score
            ok = False
            try:
                if connection is None:
                    ports = self.ports
                    connection = http.client.HTTPConnection("127.0.0.1", ports[turn % len(ports)], timeout=5)
                connection.request("POST", "/hscore4", body=body(device, score))
                reply = connection.getresponse()
                reply.read()
                ok = reply.status == 200
                if reply.will_close:
                    connection.close()
                    connection = None
            except (OSError, http.client.HTTPException):
                if connection is not None:
                    connection.close()
                connection = None
            with self._lock:
                if ok:
                    self.successes += 1
                    if score > self.acked.get(device, -1):
                        self.acked[device] = score
                else:
                    self.failures.append(time.monotonic())
            if not ok:
                if connection is not None:
                    connection.close()
                    connection = None
                turn += 1
                self._stop.wait(0.02)
        if connection is not None:
            connection.close()

    def acknowledged(self):
        """A copy of the highest acknowledged score of every device, as of now."""
        with self._lock:
            return dict(self.acked)

    def failures_between(self, start, end):
        with self._lock:
            return [t for t in self.failures if start <= t <= end]


def check_bests(load, best_of):
    """(missing, too_high): acknowledged bests the store no longer holds, and stored bests above
    anything sent. `best_of(device)` is the store's best for a device (None when unknown)."""
    missing, too_high = [], []
    for device, sent in sorted(load.sent.items()):
        stored = best_of(device)
        acked = load.acked.get(device)
        if acked is not None and (stored is None or stored < acked):
            missing.append((device, acked, stored))
        if stored is not None and stored > sent:
            too_high.append((device, sent, stored))
    return missing, too_high
