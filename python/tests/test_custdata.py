"""The custdata classes as Python sees them: 1-based Item, len(), iteration,
values of every kind, errors as exceptions."""
import datetime

import pytest

import tallygate


def test_lists_count_from_one_and_iterate():
    fields = tallygate.CRJFields()
    first = fields.Add("A", 12)
    fields.Add("B")
    fields.Add("A", "again")
    assert len(fields) == fields.Count == 3
    assert [f.Name for f in fields] == ["A", "B", "A"]
    assert fields.Item(1) is not None and fields.Item(1).Value == 12
    for index in (0, -1, 4):
        assert fields.Item(index) is None
    fields.Remove(4)
    assert len(fields) == 3
    assert fields.Find("A") == 1 and fields.Find("a") == -1
    # The list hands out the stored objects: a change shows in the document.
    first.Value = "changed"
    assert fields.toJson() == {"A": "again", "B": ""}
    assert fields.Item(1).Value == "changed"

    rows = tallygate.CRJRecordSet()
    row = rows.Add()
    row.AddObj(first)
    assert rows.Item(1).Item(1).Name == "A"
    assert [len(r) for r in rows] == [1]
    rows.Clear()
    assert len(rows) == 0 and rows.toJson() == []


@pytest.mark.parametrize("value, text", [
    (None, ""),
    ("文本", "文本"),
    (7, "7"),
    (0.1, "0.1"),
    (True, "True"),
    (datetime.datetime(2025, 3, 4, 5, 6, 7), "2025-03-04 05:06:07"),
    (datetime.date(2025, 3, 4), "2025-03-04 00:00:00"),
])
def test_field_values_keep_their_kind_and_write_their_text(value, text):
    fields = tallygate.CRJFields()
    field = fields.Add("F", value)
    expected = datetime.datetime(2025, 3, 4) if type(value) is datetime.date else value
    assert field.Value == expected
    assert fields.toJson() == {"F": text}


def test_load_rs_takes_any_iterable_of_mappings():
    rows = tallygate.CRJRecordSet()
    rows.LoadRs(iter([{"A": 1, "B": None}]))
    rows.LoadRs(({"A": "x"} for _ in range(2)))
    assert rows.toJson() == [{"A": "1", "B": ""}, {"A": "x"}, {"A": "x"}]
    rows.LoadRs([])
    assert len(rows) == 3

    with pytest.raises(TypeError, match="mappings"):
        rows.LoadRs([("not", "a mapping")])

    def failing():
        yield {"A": "kept"}
        raise OSError("source broke")

    with pytest.raises(OSError, match="source broke"):
        rows.LoadRs(failing())
    # Rows appended before a failure stay, the last of them possibly incomplete.
    assert [len(row) for row in rows] == [2, 1, 1, 0, 1]
    assert rows.Item(5).Item(1).Value == "kept"


def test_the_envelope_serialises_and_refuses_a_missing_body():
    crj = tallygate.CRJ()
    crj.Data.Action = "GetData"
    crj.Data.Sql = "select * from t_user"
    crj.Data.Recordset.Add().Add("A", 12)
    assert crj.toJson() == {
        "ProductID": "S1S013S001", "AccountDB": "RURIRA_Verova",
        "Data": {"DBServerIP": "", "Action": "GetData", "Sql": "select * from t_user", "Recordset": [{"A": "12"}]},
    }
    assert '"Recordset":[{"A":"12"}]' in crj.Data.toString()
    crj.Data = None
    with pytest.raises(tallygate.Error):
        crj.toString()
    fields = tallygate.CRJFields()
    fields.Add("J[]", "not json")
    with pytest.raises(tallygate.Error):
        fields.toJson()


def test_a_record_set_takes_32767_rows_and_a_longer_source_leaves_it_as_it_was():
    rows = tallygate.CRJRecordSet()
    rows.Add()
    with pytest.raises(tallygate.Error, match="at most 32767 rows: 32767 rows do not fit beside the 1"):
        rows.LoadRs([{"N": n} for n in range(32767)])
    assert len(rows) == 1

    rows.LoadRs([{"N": n} for n in range(32766)])
    assert len(rows) == 32767 and rows.Item(32767).Item(1).Value == "32765"
    # A source without a length is read until the set is full; what came before stays.
    rows.Remove(32767)
    with pytest.raises(tallygate.Error, match="CRJRecordSet is full"):
        rows.LoadRs({"N": n} for n in range(2))
    assert len(rows) == 32767
