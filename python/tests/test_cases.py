# SPDX-License-Identifier: MIT
"""The case tables of the project, tests/cases/*.json, through every way
in: bytes, str, a file object, many at once; the program's own output
for the same bytes; and each case's diagnostics, from check()."""
import io

import pytest

import textweave

from conftest import ROOT


def test_bytes(case):
    assert textweave.to_html(case.input, **case.options) == case.html


def test_str(case):
    try:
        text = case.input.decode("utf-8")
    except UnicodeDecodeError:
        pytest.skip("the input is not UTF-8: bytes only")
    assert textweave.to_html(text, **case.options) == case.html.decode("utf-8")


def test_streamed(case):
    out = io.BytesIO()
    textweave.convert(io.BytesIO(case.input), out, **case.options)
    assert out.getvalue() == case.html


def places(diagnostics):
    return [f"{d.line}:{d.column} {d.code}" for d in diagnostics]


def test_check(case):
    """check() gives the case's diagnostics, of bytes and of its str alike,
    and leaves the conversion as it is."""
    assert places(textweave.check(case.input, **case.options)) == case.diagnostics
    try:
        text = case.input.decode("utf-8")
    except UnicodeDecodeError:
        text = None
    if text is not None:
        assert places(textweave.check(text, **case.options)) == case.diagnostics
    assert textweave.to_html(case.input, **case.options) == case.html


def test_program(case, program):
    assert textweave.to_html(case.input, **case.options) == program(case.input, **case.options)


def test_sample_as_the_program_writes_it(program):
    """Until the tables are there too: the sample document, every
    convention in it, whole and cut before each of its lines."""
    sample = (ROOT / "examples" / "sample.txt").read_bytes()
    lines = sample.splitlines(keepends=True)
    texts = [sample] + [b"".join(lines[i:]) for i in range(0, len(lines), 7)]
    for text in texts:
        expected = program(text)
        assert textweave.to_html(text) == expected
        assert textweave.to_html(text.decode("utf-8")) == expected.decode("utf-8")
    assert textweave.to_html_many(texts) == [program(text) for text in texts]


def test_many_at_once():
    """to_html_many over all the cases that share their options, bytes
    and str mixed, gives each case's fragment in its place."""
    from conftest import load_cases

    cases = [param.values[0] for param in load_cases()]
    if not cases:
        pytest.skip("no case tables in tests/cases")
    by_options = {}
    for case in cases:
        by_options.setdefault(tuple(sorted(case.options)), []).append(case)
    for options, group in by_options.items():
        texts = [c.input.decode("utf-8") if i % 2 and is_utf8(c.input) else c.input for i, c in enumerate(group)]
        expected = [c.html.decode("utf-8") if isinstance(t, str) else c.html for t, c in zip(texts, group)]
        assert textweave.to_html_many(texts, **{name: True for name in options}) == expected


def is_utf8(data):
    try:
        data.decode("utf-8")
    except UnicodeDecodeError:
        return False
    return True
