"""The binding against the real simulator: one tallysim on a free port with
throw-away data, and a throw-away settings store, for the whole run."""
import json
import os
import subprocess
import tempfile
import urllib.request

import pytest

_scratch = tempfile.TemporaryDirectory(prefix="tallygate-pytest-")
# Before the library is first used: the user's own store is never touched.
os.environ["TALLYGATE_STORE"] = os.path.join(_scratch.name, "settings.db")

import tallygate  # noqa: E402  (the store must be chosen first)


class Simulator:
    def __init__(self, folder):
        self.process = subprocess.Popen(
            [os.environ["TALLYSIM"], "--port", "0", "--data", os.path.join(folder, "data")],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("listening on "):
            self.process.kill()
            raise RuntimeError("tallysim did not start: " + repr(line))
        self.port = int(line.rsplit(":", 1)[1])
        self.url = f"http://127.0.0.1:{self.port}"

    def fault(self, document):
        """Arms a fault; returns how many are queued now."""
        request = urllib.request.Request(self.url + "/_sim/fault", data=document.encode())
        with urllib.request.urlopen(request) as answer:
            assert answer.status == 200
            return json.load(answer)["pending"]

    def reset(self):
        with urllib.request.urlopen(urllib.request.Request(self.url + "/_sim/reset", data=b"")):
            pass

    def stop(self):
        self.process.terminate()
        assert self.process.wait(timeout=10) == 0


@pytest.fixture(scope="session")
def sim():
    simulator = Simulator(_scratch.name)
    # The demo account of the simulator, as a user would configure it.
    for key, value in [("APISvrIP", "127.0.0.1"), ("APISvrPort", str(simulator.port)),
                       ("RoutingServiceUrl", simulator.url), ("eid", "100001"),
                       ("client_id", "demo-client"), ("client_secret", "demo-secret"),
                       ("auth_token", "demo-token"), ("AccountDB", "RURIRA_Verova"), ("Channel", "1")]:
        tallygate.settings.write(key, value)
    yield simulator
    simulator.stop()


def use_channel(sim, channel, account_set="RURIRA_Verova"):
    """Points the calling thread's working settings at the simulator."""
    tallygate.settings.load()
    working = tallygate.settings.working
    working["Channel"] = channel
    working["AccountDB"] = account_set
    if channel == tallygate.eWAN:
        # A product of the demo enterprise, as the channel dialog would choose it.
        working["SSHServerIP"] = sim.url
        working["netid"] = "net-demo-02"


@pytest.fixture
def lan(sim):
    sim.reset()
    use_channel(sim, tallygate.eLAN)
    return sim
