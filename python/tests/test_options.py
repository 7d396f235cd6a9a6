# SPDX-License-Identifier: MIT
"""The package held to common/options.tsv: the keyword arguments of
to_html, to_html_many, check, convert and to_page as Python sees them and
as the type hints declare them, in the list's order; the module's constants
of the bits; and every on-or-off keyword taken by every function. The case tables convert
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


# to_page's own keywords, after those of the list.
PAGE_KEYWORDS = ["title", "css", "lang", "template", "source"]


@pytest.mark.parametrize("function", ["to_html", "to_html_many", "check", "convert", "to_page"])
def test_signature_names_the_keywords_of_the_list(function):
    signature = inspect.signature(getattr(textweave, function))
    own = PAGE_KEYWORDS if function == "to_page" else []
    assert keyword_only(getattr(textweave, function)) == KEYWORDS + own, signature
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
def test_every_function_takes_the_keyword(keyword, tmp_path, program):
    """Each function converts with the keyword as the program does with its
    flag (a bit may change even the fragment of "a")."""
    on = {keyword: True}
    flag = next(o.program for o in OPTIONS if o.python == keyword)
    a, b = (program(text, flag=flag) for text in (b"a\n", b"b\n"))
    assert textweave.to_html(b"a\n", **on) == a
    assert textweave.to_html("a\n", **on) == a.decode()
    assert textweave.to_html_many([b"a\n", "b\n"], **on) == [a, b.decode()]
    assert textweave.check(b"a\n", **on) == textweave.check("a\n", **on) == []
    out = io.BytesIO()
    textweave.convert(io.BytesIO(b"a\n"), out, **on)
    assert out.getvalue() == a
    textweave.convert(io.BytesIO(b"a\n"), tmp_path / "page.html", **on)
    assert (tmp_path / "page.html").read_bytes() == a
    assert textweave.to_page(b"a\n", **on) == program(b"a\n", flag=flag, flags=["--page"])
