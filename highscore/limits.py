"""Rate limits of the highscore service: token buckets by key (a client's address, a device).

Each key may spend `burst` at once and earns `rate` back per second. The keys kept are bounded:
past `max_keys` the least recently used ones are forgotten (they start again with a full bucket),
so a flood of new keys costs bounded memory. Limits are per service process.
"""

import collections
import functools
import ipaddress
import time


class Buckets:
    def __init__(self, rate, burst, max_keys=200_000, clock=time.monotonic):
        self.rate = float(rate)
        self.burst = float(burst)
        self.max_keys = max_keys
        self.clock = clock
        self._keys = collections.OrderedDict()  # key -> (tokens, when counted)

    def take(self, key):
        """Spends one token of `key`; False (nothing spent) when its bucket is empty."""
        now = self.clock()
        tokens, then = self._keys.pop(key, (self.burst, now))
        tokens = min(self.burst, tokens + (now - then) * self.rate)
        ok = tokens >= 1.0
        self._keys[key] = (tokens - 1.0 if ok else tokens, now)
        while len(self._keys) > self.max_keys:
            self._keys.popitem(last=False)
        return ok

    def give_back(self, key):
        """Returns a token spent by take() for something that did not happen after all."""
        entry = self._keys.get(key)
        if entry is not None:
            self._keys[key] = (min(self.burst, entry[0] + 1.0), entry[1])

    def __len__(self):
        return len(self._keys)


@functools.lru_cache(maxsize=4096)  # parsing an address costs more than the rest of the limits
def client_key(address):
    """The key of a client address: the address itself for IPv4, its /64 for IPv6 (one home or
    phone gets a whole /64)."""
    try:
        ip = ipaddress.ip_address(address or "")
    except ValueError:
        return address or ""
    if ip.version == 6:
        if ip.ipv4_mapped is not None:
            return str(ip.ipv4_mapped)
        return str(ipaddress.ip_network("%s/64" % ip, strict=False))
    return str(ip)


class Limits:
    """The service's limits on submits (per client address, per device) and on new players (per
    client address). Defaults leave room for many players behind one address."""

    def __init__(self, client_submits=(20, 200), device_submits=(1, 10), client_new_players=(2, 200),
                 clock=time.monotonic):
        self.client_submits = Buckets(*client_submits, clock=clock)
        self.device_submits = Buckets(*device_submits, clock=clock)
        self.client_new_players = Buckets(*client_new_players, clock=clock)

    def submit_refused(self, client, device):
        """The one-line reason when a submit from this client for this device is over its limits,
        else None (and the submit is counted)."""
        if not self.client_submits.take(client):
            return "Highscore: too many submits from this address; try again in a minute."
        if not self.device_submits.take(device):
            return "Highscore: too many submits for this player; try again in a minute."
        return None


class NoLimits:
    """For a benchmark or a front that limits by itself (--no-limits)."""

    def __init__(self):
        self.client_new_players = _Endless()

    def submit_refused(self, client, device):
        return None


class _Endless:
    def take(self, key):
        return True

    def give_back(self, key):
        pass
