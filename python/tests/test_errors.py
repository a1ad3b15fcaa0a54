"""Every kind of failure raises its own class, with the numbers behind it,
against the real simulator (and a port where nobody listens)."""
import socket
import time

import pytest

import tallygate
from conftest import use_channel


@pytest.fixture
def refusing_port():
    """A port bound but not listening: a connection to it is refused, as to a stopped server."""
    with socket.socket() as bound:
        bound.bind(("127.0.0.1", 0))
        yield bound.getsockname()[1]


def test_a_stopped_server_is_a_transport_failure(lan, refusing_port):
    tallygate.settings.working["APISvrPort"] = refusing_port
    with pytest.raises(tallygate.TransportError) as failed:
        tallygate.CSync().GetData("select 1 as one")
    error = failed.value
    assert (error.kind, error.code, error.http_status) == ("transport", None, 0)
    # The library's CR LF reads as one Python line break.
    assert error.text.startswith("发送请求失败！\n") and "\r" not in error.text
    assert str(error) == error.text
    assert isinstance(error, tallygate.CallError) and isinstance(error, tallygate.TallygateError)


@pytest.mark.parametrize("fault, fail_fast, timeout, raised, kind, status, text", [
    ('{"kind":"delay","ms":3000}', False, 0.5, tallygate.TimeoutError, "timeout", 0, "发送请求超时！"),
    ('{"kind":"status","status":503}', False, 0.5, tallygate.TransportError, "http-status", 503, "发送请求超时！"),
    ('{"kind":"status","status":503}', True, 10, tallygate.TransportError, "http-status", 503,
     "服务器的回答不是200，HTTP状态码：503"),
], ids=["delay past Timeout", "503 waits for Timeout", "503 fails fast"])
def test_an_answer_too_late_or_not_200(lan, fault, fail_fast, timeout, raised, kind, status, text):
    working = tallygate.settings.working
    working["Timeout"] = timeout
    working["FailFastOnHttpError"] = fail_fast
    lan.fault(fault)
    started = time.monotonic()
    with pytest.raises(raised) as failed:
        tallygate.CSync().GetData("select 1 as one")
    waited = time.monotonic() - started
    error = failed.value
    assert (error.kind, error.http_status, error.code, error.text) == (kind, status, None, text)
    # Only a fast failure comes back before the time limit.
    assert waited < timeout / 2 if fail_fast else waited >= timeout


def test_a_platform_refusal_carries_its_code(lan):
    with pytest.raises(tallygate.PlatformError) as refused:
        tallygate.CSync().GetData("delete from t_user")
    error = refused.value
    assert (error.kind, error.code, error.http_status) == ("platform", "500", 200)
    assert "only read-only statements may be run here" in error.text


def test_settings_a_call_cannot_work_with(sim):
    use_channel(sim, tallygate.eWAN)
    tallygate.settings.working["SSHServerIP"] = ""
    with pytest.raises(tallygate.SettingsError) as unusable:
        tallygate.CSync().GetData("select 1 as one")
    assert unusable.value.kind == "usage"
    assert "ChooseProduct" in unusable.value.text
    # Code written against the earlier classes still catches it.
    assert isinstance(unusable.value, tallygate.CallError) and isinstance(unusable.value, tallygate.Error)


def test_failures_of_the_parts_underneath_stay_error(lan):
    with pytest.raises(tallygate.Error) as malformed:
        tallygate.CComm().PostData("ftp://127.0.0.1/", "x=1")
    assert malformed.value.kind == "component"
    assert isinstance(malformed.value, RuntimeError) and not isinstance(malformed.value, tallygate.CallError)
