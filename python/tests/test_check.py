# SPDX-License-Identifier: MIT
"""check(): the diagnostics of a text as the program tells them, each a
Diagnostic, a small immutable record; from every kind of text, with
columns in bytes of UTF-8; its errors; and threads at once."""
import json
import pickle
import subprocess
from concurrent.futures import ThreadPoolExecutor

import pytest

import textweave

from conftest import PROGRAM_FLAGS, ROOT, build_tool, load_cases

NEAR_MISSES = "Title\n====\n\nName   Value\nlong header text\n----   -----\n\n**bold**\n\n-item\n\n*** open never closed\n"


def test_near_misses():
    found = textweave.check(NEAR_MISSES)
    assert [(d.line, d.column, d.code) for d in found] == [
        (2, 1, "underline-length"),
        (5, 6, "separator-rejected"),
        (8, 1, "markup-not-a-word"),
        (10, 1, "marker-without-space"),
        (12, 1, "markup-unclosed"),
    ]
    assert found[0].message == "the underline is 4 long and the line above it 5: make them the same length for a heading"
    assert textweave.check("Title\n=====\n") == []


def test_diagnostic_is_a_small_immutable_record():
    d = textweave.check(b"Title\n====\n")[0]
    assert type(d) is textweave.Diagnostic is textweave._textweave.Diagnostic
    assert d == (2, 1, "underline-length", d.message)
    line, column, code, message = d
    assert (line, column, code) == (d.line, d.column, d.code) and message == d.message
    assert repr(d).startswith("textweave.Diagnostic(line=2, column=1, code='underline-length', message='the underline")
    with pytest.raises(AttributeError):
        d.line = 3
    with pytest.raises(TypeError):
        d[0] = 3
    assert pickle.loads(pickle.dumps(d)) == d
    assert hash(d) == hash(tuple(d))


@pytest.mark.parametrize("kind", [bytes, bytearray, memoryview, str])
def test_every_kind_of_text(kind):
    text = NEAR_MISSES if kind is str else kind(NEAR_MISSES.encode())
    assert textweave.check(text) == textweave.check(NEAR_MISSES.encode())


def test_columns_are_bytes_of_utf8():
    """As the program and the C library give them: in a str, the column of
    the same place counts the bytes of its UTF-8."""
    text = "café **bold**\n"
    (d,) = textweave.check(text)
    assert (d.line, d.column) == (1, 7)
    line = text.splitlines()[d.line - 1]
    assert line.encode()[d.column - 1:].startswith(b"**bold**")
    assert len(line.encode()[: d.column - 1].decode()) == 5  # the index of the place in the str


def test_options_as_to_html_takes_them():
    assert [d.code for d in textweave.check("Café crème\n==========\n")] == ["underline-length"]
    assert textweave.check("Café crème\n==========\n", character_columns=True) == []
    assert textweave.check(b"a\xff\n", character_columns=True)[0].code == "invalid-utf-8"
    assert textweave.check(b"a\xff\n") == []


def test_a_message_of_bytes_that_are_not_utf8():
    """The message quotes the text: a byte of it that is not UTF-8 is
    U+FFFD in the str."""
    (d,) = textweave.check(b"1.\xffab\n")
    assert (d.code, d.message) == (
        "marker-without-space",
        "'1.\ufffdab' is no list item: a list marker needs a space after it, as in '1. \ufffdab'",
    )


def test_errors():
    with pytest.raises(TypeError, match="check\\(\\) argument must be str or a bytes-like object, not 'int'"):
        textweave.check(1)
    with pytest.raises(TypeError, match="unexpected keyword argument 'colour'"):
        textweave.check("x", colour=True)
    with pytest.raises(TypeError, match="takes 1 positional argument"):
        textweave.check()
    with pytest.raises(UnicodeEncodeError):
        textweave.check("a\ud800b")
    assert textweave.check("") == textweave.check(b"") == []


def program_diagnostics(data, **options):
    """The program's --check --warnings=json for data on standard input."""
    flags = [PROGRAM_FLAGS[name] for name, on in options.items() if on]
    run = subprocess.run([str(build_tool("textweave")), "--check", "--warnings=json", *flags], input=data,
                         capture_output=True)
    assert run.returncode in (0, 3), run.stderr
    return [json.loads(line) for line in run.stderr.splitlines()]


def test_as_the_program_tells_them():
    """The sample document, and the inputs of every case as one document:
    the same places, codes and messages as the program's."""
    texts = [(ROOT / "examples" / "sample.txt").read_bytes()]
    by_options = {}
    for param in load_cases():
        case = param.values[0]
        by_options.setdefault(tuple(sorted(case.options)), []).append(case.input)
    told_in_all = 0
    for options, inputs in by_options.items():
        keywords = {name: True for name in options}
        data = b"\n\n".join(inputs)
        told = program_diagnostics(data, **keywords)
        told_in_all += len(told)
        assert [(d.line, d.column, d.code, d.message) for d in textweave.check(data, **keywords)] == [
            (o["line"], o["column"], o["code"], o["message"]) for o in told
        ]
    assert told_in_all > 100
    assert textweave.check(texts[0]) == []


def test_threads_at_once():
    """check() releases the interpreter's lock while the library works:
    threads at once find what one thread finds."""
    texts = [NEAR_MISSES * n for n in (1, 50, 500)]
    alone = [textweave.check(t) for t in texts]
    with ThreadPoolExecutor(8) as pool:
        assert list(pool.map(textweave.check, texts * 20)) == alone * 20
