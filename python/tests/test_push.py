"""tallygate.push against the real simulator."""
import sqlite3

import pytest

import tallygate


@pytest.fixture
def cursor():
    db = sqlite3.connect(":memory:")
    db.execute("create table t (code integer, name text)")
    db.executemany("insert into t values (?, ?)", [(i, f"名{i}") for i in range(1, 13)])
    yield db.execute("select code, name from t order by code")
    db.close()


def stored(action, columns="code, name"):
    return tallygate.CSync().GetData(f'select {columns} from "{action}" order by rowid')


def test_a_cursor_goes_in_batches_with_progress_after_each(lan, cursor):
    seen = []
    result = tallygate.push(cursor, "PyBatches", batch=5,
                            progress=lambda rows, batch, seconds: seen.append((rows, batch, seconds >= 0)))
    assert result == {"rows": 12, "batches": 3, "stopped": False}
    assert seen == [(5, 1, True), (10, 2, True), (12, 3, True)]
    assert stored("PyBatches") == [{"code": str(i), "name": f"名{i}"} for i in range(1, 13)]


def test_progress_returning_false_stops_after_that_batch(lan):
    rows = [{"code": i} for i in range(10)]
    assert tallygate.push(rows, "PyStopped", batch=4, progress=lambda *_: False) == \
        {"rows": 4, "batches": 1, "stopped": True}
    assert stored("PyStopped", "code") == [{"code": str(i)} for i in range(4)]


def test_a_failed_batch_says_what_was_acknowledged(lan):
    def arm_failure(*_):
        lan.fault('{"kind":"messagedetail","detail":"no room"}')
    with pytest.raises(tallygate.CallError, match="^batch 2 failed after 3 rows were acknowledged: .*no room"):
        tallygate.push([{"code": i} for i in range(7)], "PyFailing", batch=3, progress=arm_failure)
    assert stored("PyFailing", "code") == [{"code": str(i)} for i in range(3)]


@pytest.mark.parametrize("batch", [0, 32768])
def test_a_batch_holds_one_to_32767_rows(lan, batch):
    with pytest.raises(tallygate.Error, match="a batch holds 1 to 32767 rows"):
        tallygate.push([], "PySized", batch=batch)
