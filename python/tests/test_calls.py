"""Calls through the binding against the real simulator."""
import ctypes
import os
import signal
import sqlite3
import subprocess
import sys
import threading
import time

import pytest

import tallygate
from conftest import use_channel

ROWS = [
    {"FNumber": "P001", "FName": "甲", "FQty": 3},
    {"FNumber": "P002", "FName": "乙", "FQty": 2.5},
]


def push(sync, action, rows):
    sync.ResetParas()
    body = sync.UrlParas.CustData.Data
    body.Action = action
    body.Recordset.LoadRs(rows)
    return sync.SendCustData(sync.UrlParas.CustData.toString())


@pytest.mark.parametrize("channel", [tallygate.eLAN, tallygate.eWAN], ids=["lan", "wan"])
def test_push_and_read_back(sim, channel):
    use_channel(sim, channel)
    sync = tallygate.CSync()
    action = f"SavePy{int(channel)}"
    assert push(sync, action, ROWS) == {"Action": action, "Table": action, "Rows": 2}
    # Pushed values travel as text; the answer keeps its members in order.
    rows = sync.GetData(f'select FNumber, FName, FQty from "{action}" order by FNumber')
    assert rows == [{"FNumber": "P001", "FName": "甲", "FQty": "3"}, {"FNumber": "P002", "FName": "乙", "FQty": "2.5"}]
    assert list(rows[0]) == ["FNumber", "FName", "FQty"]
    assert sync.Channel == channel
    assert "RURIRA_Verova" in [account["FDBName"] for account in sync.GetAcctList()]


def test_a_refused_call_raises_the_platforms_text(sim):
    use_channel(sim, tallygate.eWAN)
    tallygate.settings.working["client_secret"] = "not-the-secret"
    with pytest.raises(tallygate.CallError) as refused:
        tallygate.CSync().GetAcctList()
    assert "signature (access_token) does not match the registered client_secret and auth_token" in str(refused.value)


def test_a_failed_call_raises_call_error_and_tells_the_subscribers(lan):
    sync = tallygate.CSync()
    heard = []
    sync.OnMsg(lambda tag, msg: heard.append((tag, msg)))
    with pytest.raises(tallygate.CallError) as failed:
        sync.GetData("delete from t_user", Tag="cleanup")
    assert "only read-only statements may be run here" in str(failed.value)
    assert heard == [("cleanup", str(failed.value))]

    # Without a tag nobody is told; an answer that is no JSON is raised the same way.
    lan.fault('{"kind":"notjson"}')
    with pytest.raises(tallygate.CallError) as broken:
        sync.GetData("select 1 as one")
    assert str(broken.value)
    assert len(heard) == 1
    assert sync.GetData("select 1 as one") == [{"one": 1}]


def test_a_removed_subscriber_hears_nothing_more(lan):
    sync = tallygate.CSync()
    heard = []

    def once(tag, msg):
        heard.append(("once", tag))
        sync.RemoveOnMsg(subscription)  # ends its own subscription while the call waits

    subscription = sync.OnMsg(once)
    always = sync.OnMsg(lambda tag, msg: heard.append(("always", tag)))
    for tag in ("t1", "t2"):
        with pytest.raises(tallygate.PlatformError):
            sync.GetData("delete from t_user", Tag=tag)
    assert heard == [("once", "t1"), ("always", "t1"), ("always", "t2")]
    sync.RemoveOnMsg(always)
    sync.RemoveOnMsg(always)  # an ended subscription is ignored
    with pytest.raises(tallygate.PlatformError):
        sync.GetData("delete from t_user", Tag="t3")
    assert len(heard) == 3


class RemovesItself:
    """A handler that ends its own subscription; when the library lets go of
    it, it notes whether its thread held the GIL."""

    def __init__(self, sync):
        self.sync, self.subscription, self.released_with_gil = sync, None, []

    def __call__(self, tag, msg):
        self.sync.RemoveOnMsg(self.subscription)

    def __del__(self):
        self.released_with_gil.append(ctypes.pythonapi.PyGILState_Check())


def test_a_handler_that_removes_itself_is_let_go_with_the_gil_held(lan):
    sync = tallygate.CSync()
    handler = RemovesItself(sync)
    handler.subscription = sync.OnMsg(handler)
    released_with_gil = handler.released_with_gil
    del handler  # the library holds the last reference now
    with pytest.raises(tallygate.PlatformError):
        sync.GetData("delete from t_user", Tag="t1")
    assert released_with_gil == [1]


def test_an_exception_in_a_subscriber_reaches_the_caller(lan):
    sync = tallygate.CSync()

    def handler(tag, msg):
        raise ValueError("handler saw " + tag)

    sync.OnMsg(handler)
    with pytest.raises(ValueError, match="handler saw t1"):
        sync.GetData("delete from t_user", Tag="t1")


def test_a_record_set_loads_from_an_sqlite_cursor(lan):
    db = sqlite3.connect(":memory:")
    db.row_factory = sqlite3.Row
    db.executescript("""
        create table items (code text, qty integer, price real, note text);
        insert into items values ('A1', 4, 1.25, null), ('B2', 0, 10.0, '备注');
    """)
    sync = tallygate.CSync()
    sync.NoValNoField = True
    try:
        rows = tallygate.CRJRecordSet()
        rows.LoadRs(db.execute("select code, qty, price, note from items order by code"))
        assert len(rows) == 2
        # Values are stored as text; a NULL leaves no field while NoValNoField is on.
        assert [[(f.Name, f.Value) for f in row] for row in rows] == [
            [("code", "A1"), ("qty", "4"), ("price", "1.25")],
            [("code", "B2"), ("qty", "0"), ("price", "10"), ("note", "备注")],
        ]
    finally:
        sync.NoValNoField = False
    assert push(sync, "SaveItems", db.execute("select * from items")) == {"Action": "SaveItems", "Table": "SaveItems", "Rows": 2}
    assert sync.GetData('select code, note from "SaveItems" order by code') == [
        {"code": "A1", "note": ""}, {"code": "B2", "note": "备注"}]


def test_threads_each_use_their_own_settings(sim):
    results = {}
    start = threading.Barrier(2)

    def job(account_set):
        try:
            use_channel(sim, tallygate.eLAN, account_set)
            sync = tallygate.CSync()
            start.wait(timeout=10)
            results[account_set] = sync.GetData("select FDBName from t_acct_info")
        except Exception as error:  # reported below, the thread must not swallow it
            results[account_set] = error

    threads = [threading.Thread(target=job, args=(name,)) for name in ("RURIRA_Verova", "RURIRA_Stock")]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == {"RURIRA_Verova": [{"FDBName": "RURIRA_Verova"}], "RURIRA_Stock": [{"FDBName": "RURIRA_Stock"}]}


def test_other_threads_run_while_a_call_waits(lan):
    lan.fault('{"kind":"delay","ms":1000}')
    answer = {}
    waiting = threading.Thread(target=lambda: answer.setdefault("rows", tallygate.CSync().GetData("select 1 as one")))
    use_channel(lan, tallygate.eLAN)
    waiting.start()
    turns = 0
    while waiting.is_alive():
        turns += 1
    waiting.join()
    assert answer["rows"] == [{"one": 1}]
    # Holding the GIL through the wait would have left this thread no turn at all.
    assert turns > 10000


def test_a_csync_belongs_to_the_thread_that_made_it(lan):
    sync = tallygate.CSync()
    failures = []

    def borrow():
        try:
            sync.GetData("select 1")
        except tallygate.Error as error:
            failures.append(str(error))

    thread = threading.Thread(target=borrow)
    thread.start()
    thread.join()
    assert failures == ["this CSync belongs to another thread; make one CSync per thread"]


def test_ccomm_posts_a_ready_query(lan):
    sync = tallygate.CSync()
    sync.ResetParas()
    sync.UrlParas.CustData.Data.Action = "GetAcctList"
    answer = tallygate.CComm().PostData(sync.RouterUrl, sync.UrlParas.GetParas())
    assert "RURIRA_Verova" in answer
    with pytest.raises(tallygate.Error):
        tallygate.CComm().PostData("ftp://127.0.0.1/", "x=1")


def test_start_date_and_replace_custdata(lan):
    sync = tallygate.CSync()
    start = sync.GetStartDateForSyncBill()
    assert start.day == 1 and (start.hour, start.minute, start.second) == (0, 0, 0)

    tallygate.settings.working["async"] = True
    tallygate.settings.working["DBServerIP"] = "db.local"
    document = {"AccountDB": "", "Data": {"Sql": "", "Action": "SaveUser"}}
    sync.ReplaceCustData(document)
    assert document == {"AccountDB": "RURIRA_Verova", "Data": {"Action": "SaveUser", "DBServerIP": "db.local", "Async": True}}


def nested(levels):
    """levels dicts, each the only member of the one before."""
    innermost = outer = {}
    for _ in range(levels - 1):
        innermost["x"] = {}
        innermost = innermost["x"]
    return outer


def test_replace_custdata_refuses_documents_too_deep_or_containing_themselves(lan):
    sync = tallygate.CSync()
    looped = {"Data": {"Action": "Save"}}
    looped["Data"]["again"] = looped
    listed = []
    listed.append(listed)
    for document, reason in [({"Data": nested(100000)}, "nested deeper than 512 levels"),
                             ({"Data": nested(512)}, "nested deeper than 512 levels"),
                             (looped, "dict contains itself"),
                             ({"Data": {"Recordset": [listed]}}, "list contains itself")]:
        with pytest.raises(ValueError, match=reason):
            sync.ReplaceCustData(document)
    # The document and 511 levels below it are as deep as JSON may go here.
    deepest = {"Data": nested(511)}
    sync.ReplaceCustData(deepest)
    assert deepest["Data"]["x"] == nested(510)
    # A value met twice on different branches contains nothing of itself.
    shared = {"FName": "甲"}
    document = {"Data": {"Recordset": [shared, shared]}}
    sync.ReplaceCustData(document)
    assert document["Data"]["Recordset"] == [shared, shared]


INTERRUPTED_CALL = """
import tallygate
sync = tallygate.CSync()
sync.PostAndReturn = ""
try:
    print("calling", flush=True)
    sync.GetData("select 1 as one")
    print("answered", flush=True)
except KeyboardInterrupt:
    sent = sync.PostAndReturn
    print("interrupted while waiting" if sent.startswith("Post Url:") and "返回:" not in sent else repr(sent), flush=True)
print(sync.GetData("select 2 as two"))
"""


def wait_for_arrival(sim):
    """Returns once the one armed fault was taken off the queue, which the
    simulator does as the request arrives. Each look arms a fault without
    any delay and counts what is queued."""
    looks = 0
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        looks += 1
        if sim.fault('{"kind":"delay","ms":0}') == looks:
            return
        time.sleep(0.01)
    raise AssertionError("the request never reached the simulator")


def test_ctrl_c_abandons_a_waiting_call_at_once(lan):
    lan.fault('{"kind":"delay","ms":20000}')
    child = subprocess.Popen([sys.executable, "-c", INTERRUPTED_CALL], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env=dict(os.environ))
    try:
        assert child.stdout.readline() == "calling\n"
        wait_for_arrival(lan)
        interrupted = time.monotonic()
        child.send_signal(signal.SIGINT)
        assert child.stdout.readline() == "interrupted while waiting\n"
        assert time.monotonic() - interrupted < 1.5
        # The library is sound afterwards: the next call goes out and is answered.
        out, err = child.communicate(timeout=20)
        assert (child.returncode, out, err) == (0, "[{'two': 2}]\n", "")
    finally:
        child.kill()
        child.wait()
        lan.reset()


def test_settings_go_through_the_store(sim):
    tallygate.settings.write("AccountDB", "RURIRA_Stock")
    try:
        assert tallygate.settings.read("AccountDB") == "RURIRA_Stock"
        assert tallygate.settings.working["AccountDB"] == "RURIRA_Stock"
        seen = []
        thread = threading.Thread(target=lambda: seen.append(tallygate.settings.working["AccountDB"]))
        thread.start()
        thread.join()
        assert seen == ["RURIRA_Stock"]
    finally:
        tallygate.settings.write("AccountDB", "RURIRA_Verova")
    with pytest.raises(tallygate.SettingsError, match='unknown setting "no such key"'):
        tallygate.settings.read("no such key")
    with pytest.raises(KeyError):
        tallygate.settings.working["NoSuchSetting"]
