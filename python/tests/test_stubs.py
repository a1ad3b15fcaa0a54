"""The type stubs describe the module as it is: every class and member the
stubs name exists, and every public member of the module is in the stubs."""
import ast
import inspect
import os
import pathlib
import re
import subprocess

import pytest

import tallygate

STUBS = pathlib.Path(__file__).resolve().parents[1] / "tallygate"


def stub_classes(name):
    tree = ast.parse((STUBS / name).read_text(encoding="utf-8"))
    classes = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            members = set()
            for item in node.body:
                if isinstance(item, (ast.FunctionDef, ast.AnnAssign)):
                    members.add(item.name if isinstance(item, ast.FunctionDef) else item.target.id)
            classes[node.name] = members
    return classes


def public(cls):
    return {name for name in vars(cls) if not name.startswith("_")}


@pytest.mark.parametrize("stub, module", [("__init__.pyi", tallygate), ("settings.pyi", tallygate.settings)],
                         ids=["tallygate", "settings"])
def test_the_stubs_match_the_module(stub, module):
    for name, members in stub_classes(stub).items():
        cls = getattr(module, name)
        assert members - {"__init__"} - set(dir(cls)) == set(), name
        if module is tallygate and name != "ChannelType" and not issubclass(cls, Exception):
            assert public(cls) - members == set(), name


def test_the_settings_stub_names_every_function():
    tree = ast.parse((STUBS / "settings.pyi").read_text(encoding="utf-8"))
    functions = {node.name for node in tree.body if isinstance(node, ast.FunctionDef)}
    runtime = {name for name, value in vars(tallygate.settings).items()
               if not name.startswith("_") and callable(value) and not isinstance(value, type)}
    assert runtime == functions


def stub_docs(name):
    """(qualified name, docstring) of everything the stub documents."""
    tree = ast.parse((STUBS / name).read_text(encoding="utf-8"))
    for node in tree.body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)) and ast.get_docstring(node) is not None:
            yield node.name, ast.get_docstring(node)
        if isinstance(node, ast.ClassDef):
            for member in node.body:
                if isinstance(member, ast.FunctionDef) and ast.get_docstring(member) is not None:
                    yield f"{node.name}.{member.name}", ast.get_docstring(member)


@pytest.mark.parametrize("stub, module", [("__init__.pyi", tallygate), ("settings.pyi", tallygate.settings)],
                         ids=["tallygate", "settings"])
def test_help_shows_the_stubs_docstrings(stub, module):
    documented = list(stub_docs(stub))
    assert len(documented) > 10
    for name, text in documented:
        runtime = module
        for part in name.split("."):
            runtime = getattr(runtime, part)
        # A bound function's text follows the signature pybind11 puts first.
        shown = inspect.cleandoc(runtime.__doc__)
        assert shown == text if isinstance(runtime, type) else shown.endswith("\n\n" + text), name
    if module is tallygate.settings:
        assert inspect.cleandoc(module.__doc__) == ast.get_docstring(ast.parse((STUBS / stub).read_text(encoding="utf-8")))


def test_the_version_is_the_kits():
    version = subprocess.run([os.environ["TALLYSIM"], "--version"], capture_output=True, text=True, check=True).stdout
    assert re.fullmatch(r"\d+\.\d+\.\d+", tallygate.__version__)
    assert tallygate.__version__ in version.split()
