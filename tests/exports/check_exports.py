#!/usr/bin/env python3
"""Fails when a shared library exports a name the public headers do not declare,
or a header declares a class or function without exporting it.

    check_exports.py HEADER_DIR LIBRARY...

Lists each library's exported symbols (nm -D --defined-only, demangled) and
checks every one against the headers: it must be in namespace tallygate; each
class it is scoped in must be declared in a header; a member must be named in
the header that declares its class; a free function must be declared in one.
Then checks that every class and function a header declares at namespace
level (at the start of a line) carries TALLYGATE_API, without which programs
could not link it.
"""
import pathlib
import re
import subprocess
import sys

SPECIAL = ("typeinfo name for ", "typeinfo for ", "vtable for ", "non-virtual thunk to ")


def without_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", " ", text)


def read_headers(folder):
    """The text of each header, and the header that declares each class."""
    texts, owner = {}, {}
    for path in sorted(pathlib.Path(folder).glob("*.h")):
        text = without_comments(path.read_text(encoding="utf-8"))
        texts[path.name] = text
        for match in re.finditer(r"\b(?:class|struct)\s+(?:TALLYGATE_API\s+)?(\w+)\s*(?:final\s*)?[:{]", text):
            owner.setdefault(match.group(1), path.name)
    return texts, owner


def drop_nested(text, open_char, close_char):
    """The text without any balanced open_char...close_char groups."""
    out, depth = [], 0
    for char in text:
        if char == open_char:
            depth += 1
        elif char == close_char and depth:
            depth -= 1
        elif depth == 0:
            out.append(char)
    return "".join(out)


def qualified_name(symbol):
    """tallygate::CSync::GetData from the demangled symbol, with what kind it is."""
    kind = "function"
    for prefix in SPECIAL:
        if symbol.startswith(prefix):
            symbol, kind = symbol[len(prefix):], ("class" if "thunk" not in prefix else "function")
            break
    symbol = symbol.replace("[abi:cxx11]", "").replace("operator()", "operator")
    name = drop_nested(symbol, "<", ">").split("(", 1)[0].strip()
    return name.split(" ")[-1], kind


def problem(symbol, texts, owner):
    name, kind = qualified_name(symbol)
    parts = name.split("::")
    if parts[0] != "tallygate" or len(parts) < 2:
        return "not in namespace tallygate"
    scope, last = parts[1:-1], parts[-1]
    if kind == "class":
        scope, last = parts[1:], None
    for cls in scope:
        if cls not in owner:
            return f"class {cls} is in no public header"
    if last is None:
        return None
    word = last.lstrip("~")
    if scope:
        if not re.search(rf"\b{re.escape(word)}\b", texts[owner[scope[-1]]]):
            return f"{word} is no member of {scope[-1]} in {owner[scope[-1]]}"
        return None
    if not any(re.search(rf"\b{re.escape(word)}\s*\(", text) for text in texts.values()):
        return f"function {word} is declared in no public header"
    return None


# A declaration at namespace level that programs link: a class or struct
# with a body, or a function (a name followed by its parameter list).
DECLARATION = re.compile(r"^(?:(?:class|struct)\s+\w+\s*(?:final\s*)?[:{]|(?!(?:inline|constexpr|template|using|typedef|return|namespace|enum|static)\b)[A-Za-z_][\w:<>,&* ]*\b\w+\()")


def unexported(texts):
    """The namespace-level declarations that lack TALLYGATE_API."""
    return [f"{name}: {line.strip()}" for name, text in texts.items()
            for line in text.splitlines() if DECLARATION.match(line) and "TALLYGATE_API" not in line]


def exported(library):
    lines = subprocess.run(["nm", "-D", "-C", "--defined-only", library],
                           check=True, capture_output=True, text=True).stdout.splitlines()
    return [line.split(" ", 2)[2] for line in lines if line.count(" ") >= 2]


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    texts, owner = read_headers(sys.argv[1])
    missing = unexported(texts)
    for declaration in missing:
        print(f"not exported (no TALLYGATE_API): {declaration}", file=sys.stderr)
    failed = bool(missing)
    for library in sys.argv[2:]:
        symbols = exported(library)
        bad = [(symbol, why) for symbol in symbols if (why := problem(symbol, texts, owner))]
        for symbol, why in bad:
            print(f"{pathlib.Path(library).name}: {symbol}\n    {why}", file=sys.stderr)
        print(f"{pathlib.Path(library).name}: {len(symbols)} exported, {len(bad)} not public")
        failed = failed or bool(bad) or not symbols
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
