#!/usr/bin/env python3
"""Short forms of the kill and failover campaigns (make soak runs the long ones): a few kill -9s
of the service, and of its redis-server, under write load, and one failover of a Redis primary
under two services that follow the sentinels. Nothing acknowledged may be missing afterwards.
And the processes of --workers N, which the campaigns and the bench start and stop, stop with
their supervisor."""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.dirname(HERE)]

import failover_campaign  # noqa: E402
import kill_campaign  # noqa: E402
import redis_servers  # noqa: E402
from service_process import ServiceProcess  # noqa: E402

KILLS = 4
SEED = int(os.environ.get("QUILLORY_CAMPAIGN_SEED", time.time()))


class Campaigns(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="quillory-campaign-test-")
        self.addCleanup(self.folder.cleanup)
        self.lines = []

    def log(self, line):
        self.lines.append(line)

    def explain(self):
        return "seed %d:\n%s" % (SEED, "\n".join(self.lines))

    def kill(self, kind):
        kills, acknowledged, missing, too_high = kill_campaign.campaign(kind, KILLS, SEED, self.folder.name,
                                                                        log=self.log, clients=4)
        self.assertGreater(acknowledged, 0, self.explain())
        self.assertEqual((missing, too_high), ([], []), self.explain())

    def test_kill_9_of_the_service_on_sqlite_loses_no_acknowledged_best(self):
        self.kill("sqlite")

    def test_kill_9_of_the_service_and_its_redis_server_loses_no_acknowledged_best(self):
        if redis_servers.missing():
            self.skipTest(redis_servers.missing())
        self.kill("redis")

    def test_kill_9_of_the_service_and_of_one_of_its_shards_loses_no_acknowledged_best(self):
        if redis_servers.missing():
            self.skipTest(redis_servers.missing())
        self.kill("sharded-redis")

    def test_a_failover_reaches_the_promoted_replica_and_loses_no_acknowledged_best(self):
        if redis_servers.missing():
            self.skipTest(redis_servers.missing())
        try:
            outages, acknowledged, missing, too_high = failover_campaign.campaign(
                1, SEED, self.folder.name, log=self.log, clients=4)
        except RuntimeError as e:
            self.fail("%s\n%s" % (e, self.explain()))
        self.assertGreater(acknowledged, 0, self.explain())
        self.assertEqual((missing, too_high), ([], []), self.explain())
        # The services found the new primary by themselves: submits succeed again afterwards.
        self.assertEqual(len(outages), 1, self.explain())


class Workers(unittest.TestCase):
    def test_sigterm_stops_the_workers_within_a_second(self):
        if redis_servers.missing():
            self.skipTest(redis_servers.missing())
        with tempfile.TemporaryDirectory(prefix="quillory-campaign-test-") as folder, \
                redis_servers.RedisServer(folder) as redis:
            service = ServiceProcess(redis.url, workers=3)
            try:
                children = subprocess.run(["pgrep", "-P", str(service.process.pid)], capture_output=True,
                                          text=True).stdout.split()
                self.assertEqual(len(children), 3, children)
                service.process.send_signal(signal.SIGTERM)
                self.assertEqual(service.process.wait(timeout=1.5), 0)
                for pid in children:
                    self.assertFalse(os.path.exists("/proc/%s" % pid) and
                                     "zombie" not in open("/proc/%s/status" % pid).read(), pid)
            finally:
                service.kill()


if __name__ == "__main__":
    unittest.main(verbosity=1)
