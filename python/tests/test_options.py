# SPDX-License-Identifier: MIT
"""The package held to common/options.tsv: the keyword arguments of
to_html, to_html_many, check and convert as Python sees them and as the type hints
declare them, in the list's order; the module's constants of the bits; and
every on-or-off keyword taken by every function. The case tables convert
with each bit's keyword (conftest.py), so that a keyword that reaches the
wrong bit fails there."""
import ast
import inspect
import io
from pathlib import Path

import pytest

import textweave
from textweave import _textweave

from conftest import OPTIONS

KEYWORDS = [o.python for o in OPTIONS if o.python is not None]
SWITCHES = [o.python for o in OPTIONS if o.python is not None and o.kind in ("bit", "switch")]


def keyword_only(function):
    return [p.name for p in inspect.signature(function).parameters.values() if p.kind is p.KEYWORD_ONLY]


@pytest.mark.parametrize("function", ["to_html", "to_html_many", "check", "convert"])
def test_signature_names_the_keywords_of_the_list(function):
    signature = inspect.signature(getattr(textweave, function))
    assert keyword_only(getattr(textweave, function)) == KEYWORDS, signature
    for name in SWITCHES:
        assert signature.parameters[name].default is False, name


def test_type_hints_name_the_keywords_and_bits_of_the_list():
    stub = Path(_textweave.__file__).with_name("_textweave.pyi")
    tree = ast.parse(stub.read_text(encoding="utf-8"))
    functions = [node for node in tree.body if isinstance(node, ast.FunctionDef)]
    overloads = [f for f in functions if f.name in ("to_html", "to_html_many")]
    assert len(overloads) == 5
    for f in overloads:
        assert [a.arg for a in f.args.kwonlyargs] == KEYWORDS, f"{stub}:{f.lineno}: {f.name}"
    (check,) = [f for f in functions if f.name == "check"]
    assert [a.arg for a in check.args.kwonlyargs] == KEYWORDS, f"{stub}:{check.lineno}: check"
    declared = {node.target.id for node in tree.body if isinstance(node, ast.AnnAssign)}
    for o in OPTIONS:
        if o.bit is not None:
            assert o.name.upper() in declared, f"{stub} does not declare {o.name.upper()}"


def test_module_constants_are_the_bits_of_the_list():
    for o in OPTIONS:
        if o.bit is not None:
            assert getattr(_textweave, o.name.upper(), None) == 1 << o.bit, o.name


@pytest.mark.parametrize("keyword", SWITCHES)
def test_every_function_takes_the_keyword(keyword, tmp_path):
    on = {keyword: True}
    assert textweave.to_html(b"a\n", **on) == b"<p>a</p>\n"
    assert textweave.to_html("a\n", **on) == "<p>a</p>\n"
    assert textweave.to_html_many([b"a\n", "b\n"], **on) == [b"<p>a</p>\n", "<p>b</p>\n"]
    assert textweave.check(b"a\n", **on) == textweave.check("a\n", **on) == []
    out = io.BytesIO()
    textweave.convert(io.BytesIO(b"a\n"), out, **on)
    assert out.getvalue() == b"<p>a</p>\n"
    textweave.convert(io.BytesIO(b"a\n"), tmp_path / "page.html", **on)
    assert (tmp_path / "page.html").read_bytes() == b"<p>a</p>\n"
