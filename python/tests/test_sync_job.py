"""The examples of docs/python.md, run as written against the simulator."""
import os
import pathlib
import re
import socket
import sqlite3
import subprocess
import sys

import pytest

import tallygate
from conftest import use_channel

DOC = pathlib.Path(__file__).resolve().parents[2] / "docs" / "python.md"


def job_source():
    text = DOC.read_text(encoding="utf-8")
    section = text[text.index("## A complete sync job"):]
    return re.search(r"```python\n(.*?)```", section, re.S).group(1)


def snippets():
    """Every Python block of the page but the job, which has its own test."""
    text = DOC.read_text(encoding="utf-8")
    blocks = re.findall(r"```python\n(.*?)```", text[:text.index("## A complete sync job")], re.S)
    assert len(blocks) >= 3
    return blocks


SNIPPETS = snippets()


@pytest.mark.parametrize("snippet", SNIPPETS, ids=[f"block{n}" for n in range(1, len(SNIPPETS) + 1)])
def test_the_documented_snippets_run(lan, tmp_path, snippet):
    # On a copy of the store: the snippets change saved settings.
    store = tmp_path / "settings.db"
    with sqlite3.connect(os.environ["TALLYGATE_STORE"]) as source, sqlite3.connect(store) as copy:
        source.backup(copy)
    ran = subprocess.run([sys.executable, "-c", snippet], capture_output=True, text=True, timeout=60,
                         env=dict(os.environ, TALLYGATE_STORE=str(store)))
    assert (ran.returncode, ran.stderr) == (0, ""), snippet
    # The error example prints what it caught instead of failing.
    assert ran.stdout and not re.search("try again later|refused with code|fix the settings:", ran.stdout), ran.stdout


def run_job(tmp_path, database):
    script = tmp_path / "sync_customers.py"
    script.write_text(job_source(), encoding="utf-8")
    return subprocess.run([sys.executable, str(script), str(database)], capture_output=True, text=True,
                          env=dict(os.environ), timeout=60)


def test_the_documented_sync_job_pushes_changes_and_reports_refusals(lan, tmp_path):
    database = tmp_path / "shop.db"
    db = sqlite3.connect(database)
    db.executescript("""
        create table customers (FNumber text, FName text, FPhone text, FChangedAt text);
        insert into customers values ('C001', '东方', '010-1', '2025-01-01 08:00:00'),
                                     ('C002', '西岭', null, '2025-01-02 08:00:00');
    """)
    db.commit()

    first = run_job(tmp_path, database)
    assert (first.returncode, first.stdout, first.stderr) == (0, "pushed 2 customers, 0 batches refused\n", "")
    use_channel(lan, tallygate.eLAN)
    assert tallygate.CSync().GetData('select FNumber, FPhone from "SaveCustomer" order by FNumber') == [
        {"FNumber": "C001", "FPhone": "010-1"}, {"FNumber": "C002", "FPhone": ""}]

    # Nothing changed since: nothing is sent.
    again = run_job(tmp_path, database)
    assert (again.returncode, again.stdout) == (0, "pushed 0 customers, 0 batches refused\n")

    db.execute("insert into customers values ('C003', '南山', '020-3', '2025-02-01 08:00:00')")
    db.commit()
    tallygate.settings.write("AccountDB", "NoSuchSet")
    try:
        refused = run_job(tmp_path, database)
    finally:
        tallygate.settings.write("AccountDB", "RURIRA_Verova")
    assert refused.returncode == 1
    assert refused.stdout == "pushed 0 customers, 1 batches refused\n"
    assert refused.stderr.startswith("refused: customers C003 to C003: ")
    assert "NoSuchSet" in refused.stderr

    # The refused change is sent again by the next run.
    retried = run_job(tmp_path, database)
    assert (retried.returncode, retried.stdout) == (0, "pushed 1 customers, 0 batches refused\n")

    # A platform out of reach stops the job for a later run, mark unmoved.
    db.execute("insert into customers values ('C004', '北岸', null, '2025-03-01 08:00:00')")
    db.commit()
    with socket.socket() as nobody_listens:
        nobody_listens.bind(("127.0.0.1", 0))
        tallygate.settings.write("APISvrPort", nobody_listens.getsockname()[1])
        try:
            unreachable = run_job(tmp_path, database)
        finally:
            tallygate.settings.write("APISvrPort", lan.port)
    assert (unreachable.returncode, unreachable.stdout) == (3, "")
    assert unreachable.stderr.startswith("sync_customers: the platform cannot be reached, try again later: 发送请求失败！\n")
    assert run_job(tmp_path, database).stdout == "pushed 1 customers, 0 batches refused\n"
