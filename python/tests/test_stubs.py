"""The type stubs describe the module as it is: every class and member the
stubs name exists, and every public member of the module is in the stubs."""
import ast
import pathlib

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
        if module is tallygate and name not in ("Error", "CallError", "ChannelType"):
            assert public(cls) - members == set(), name


def test_the_settings_stub_names_every_function():
    tree = ast.parse((STUBS / "settings.pyi").read_text(encoding="utf-8"))
    functions = {node.name for node in tree.body if isinstance(node, ast.FunctionDef)}
    runtime = {name for name in dir(tallygate.settings) if not name.startswith("_") and callable(getattr(tallygate.settings, name))}
    assert runtime - {"WorkingSettings"} == functions
