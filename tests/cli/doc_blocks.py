#!/usr/bin/env python3
"""Runs the shell code blocks of the kit's documents as a reader would.

    doc_blocks.py BIN_DIR FILE[#SECTION] ...

For each FILE (only the part under the heading SECTION when one is given),
every ```sh block runs in order with bash -e, against a tallysim started
from BIN_DIR on a free 127.0.0.1 port with HOME and the XDG folders in a
temporary folder of its own, so the user's settings and data are never
touched and each document starts from a fresh store, as a newcomer does.
The blocks find tallygate and tallysim on PATH (BIN_DIR first).

The documents name the simulator's default port; the simulator here has
another one, so "10001" in a block stands for its port, and a
"tallygate config use-sim" without a port gets it added.

A block that cannot run here (it installs packages, builds the tree,
starts the simulator the test started already) is preceded by the line
<!-- not run by the docs test: REASON -->. Any other block that exits
non-zero fails the test, as does a document or section with no block to
run.
"""
import os
import re
import subprocess
import sys
import tempfile

SKIP_MARKER = re.compile(r"^<!-- not run by the docs test: \S.* -->$")
FENCE = re.compile(r"^```(\S*)\s*$")
SHELL_LANGUAGES = {"sh", "bash", "shell"}
BLOCK_SECONDS = 120


class Block:
    def __init__(self, where, text, skipped):
        self.where = where
        self.text = text
        self.skipped = skipped


def section_lines(lines, heading):
    """The lines under the heading (any level) up to the next heading of
    the same or a higher level."""
    for start, line in enumerate(lines):
        match = re.match(r"^(#+) (.*)$", line)
        if match and match.group(2).strip() == heading:
            level = len(match.group(1))
            end = start + 1
            while end < len(lines):
                other = re.match(r"^(#+) ", lines[end])
                if other and len(other.group(1)) <= level:
                    break
                end += 1
            return start, lines[start:end]
    raise SystemExit(f"doc_blocks: no heading \"{heading}\"")


def shell_blocks(path, heading):
    with open(path, encoding="utf-8") as document:
        lines = document.read().split("\n")
    offset, lines = section_lines(lines, heading) if heading else (0, lines)
    blocks = []
    previous = ""
    index = 0
    while index < len(lines):
        fence = FENCE.match(lines[index])
        if not fence:
            if lines[index].strip():
                previous = lines[index].strip()
            index += 1
            continue
        end = index + 1
        while end < len(lines) and not FENCE.match(lines[end]):
            end += 1
        if fence.group(1) in SHELL_LANGUAGES:
            where = f"{path}:{offset + index + 1}"
            blocks.append(Block(where, "\n".join(lines[index + 1:end]) + "\n", bool(SKIP_MARKER.match(previous))))
        previous = ""
        index = end + 1
    return blocks


def for_port(text, port):
    text = re.sub(r"\b10001\b", str(port), text)
    return re.sub(r"(tallygate config use-sim)(?=[ \t]*(?:$|[;&|#]))", rf"\1 {port}", text, flags=re.M)


def start_simulator(bin_dir, env, folder):
    log = open(os.path.join(folder, "tallysim.log"), "w")
    sim = subprocess.Popen([os.path.join(bin_dir, "tallysim"), "--port", "0"], env=env,
                           stdout=subprocess.PIPE, stderr=log, text=True)
    line = sim.stdout.readline()
    if not line.startswith("listening on 127.0.0.1:"):
        sim.kill()
        sim.wait()
        raise SystemExit(f"doc_blocks: tallysim did not start: {line!r}")
    return sim, int(line.rsplit(":", 1)[1])


def private_environment(bin_dir, folder):
    env = {name: value for name, value in os.environ.items()
           if name != "TALLYGATE_STORE" and not name.startswith("XDG_")}
    env["HOME"] = os.path.join(folder, "home")
    for name, below in (("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
                        ("XDG_STATE_HOME", ".local/state"), ("XDG_CACHE_HOME", ".cache")):
        env[name] = os.path.join(env["HOME"], below)
        os.makedirs(env[name])
    env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "")
    return env


def run_document(bin_dir, document):
    path, _, heading = document.partition("#")
    blocks = shell_blocks(path, heading)
    if not any(not block.skipped for block in blocks):
        print(f"FAIL {document}: no shell block to run")
        return False
    with tempfile.TemporaryDirectory(prefix="tallygate-docs.") as folder:
        env = private_environment(bin_dir, folder)
        sim, port = start_simulator(bin_dir, env, folder)
        try:
            return all(run_block(block, port, env) for block in blocks)
        finally:
            sim.terminate()
            sim.wait()


def run_block(block, port, env):
    if block.skipped:
        print(f"skip {block.where}")
        return True
    text = for_port(block.text, port)
    try:
        result = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", text], cwd=env["HOME"], env=env,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=BLOCK_SECONDS)
        status = result.returncode
        output = result.stdout + result.stderr
    except subprocess.TimeoutExpired:
        status, output = "timeout", ""
    print(f"{'ok  ' if status == 0 else 'FAIL'} {block.where}")
    if status != 0:
        print(f"exit status {status} of:\n{text}output:\n{output}")
    return status == 0


def main(args):
    if len(args) < 2 or args[0] in ("-h", "--help"):
        print(__doc__.strip().split("\n\n")[0])
        return 2
    bin_dir = os.path.abspath(args[0])
    results = [run_document(bin_dir, document) for document in args[1:]]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
