# SPDX-License-Identifier: MIT
"""to_html and to_html_many: the types they take and give, str to and from
UTF-8, the options as keywords, the errors, the version."""
import array
import importlib.metadata
import mmap
import random
import re

import pytest

import textweave

from conftest import OPTIONS, ROOT

TEXT = b"Title\n=====\n\nSome *** bold *** text & <more>.\n\n- one\n\n- two\n"
HTML = (
    b"<h1>Title</h1>\n<p>Some <strong> bold </strong> text &amp; &lt;more&gt;.</p>\n"
    b"<ul>\n<li>\none</li>\n<li>\ntwo</li>\n</ul>\n"
)


def buffers():
    yield "bytes", TEXT
    yield "bytearray", bytearray(TEXT)
    yield "memoryview", memoryview(TEXT)
    yield "memoryview of bytearray", memoryview(bytearray(TEXT))
    yield "slice of memoryview", memoryview(b"xx" + TEXT + b"yy")[2:-2]
    yield "array", array.array("B", TEXT)
    m = mmap.mmap(-1, len(TEXT))
    m.write(TEXT)
    yield "mmap", m


@pytest.mark.parametrize("name,text", list(buffers()), ids=[name for name, _ in buffers()])
def test_bytes_like_gives_bytes(name, text):
    html = textweave.to_html(text)
    assert type(html) is bytes
    assert html == HTML


def test_str_gives_str():
    html = textweave.to_html(TEXT.decode())
    assert type(html) is str
    assert html == HTML.decode()


def test_empty_and_nul():
    assert textweave.to_html("") == ""
    assert textweave.to_html(b"") == b""
    assert textweave.to_html_many([]) == []
    # A NUL byte ends its line, from a str as from bytes.
    assert textweave.to_html("a\0 dropped\nb\n") == textweave.to_html(b"a\0 dropped\nb\n").decode() == "<p>a b</p>\n"


# Pieces of text for random documents: ASCII runs of many lengths (the
# UTF-8 code goes 8 and 32 bytes at a time), markup, escapes, and
# characters of 2, 3 and 4 bytes in UTF-8, which make a str of each kind.
PIECES = [
    "a", "word", "x" * 7, "y" * 8, "z" * 9, "w" * 31, "v" * 33, " ", "  ", "\n", "\n\n", "\t", "- ", "1. ",
    "    ", "*** ", " ***", "/// ", "<", ">", "&", '"', "===", "---", "\0", "é", "ÿ", "Ō", "€", "語", "😀",
    "\U0010FFFF", "\u0300",
]


def random_texts(count, seed=2026):
    r = random.Random(seed)
    for _ in range(count):
        yield "".join(r.choice(PIECES) for _ in range(r.randint(0, 120)))


def test_str_as_its_utf8():
    """A str converts as its UTF-8 does, and the fragment decodes to the
    str given: random texts of every kind of str, ASCII runs of every length
    around each other character."""
    texts = list(random_texts(3000))
    for text in texts:
        assert textweave.to_html(text) == textweave.to_html(text.encode()).decode(), repr(text)
    assert textweave.to_html_many(texts) == [textweave.to_html(t.encode()).decode() for t in texts]


@pytest.mark.parametrize(
    "text",
    ["\ud800", "abc\udfff", "é" + "x" * 40 + "\ud83d", "😀" + "\udc00" + "tail", "\ud83d\ude00", "\udcff" * 3],
    ids=["alone", "after ASCII", "after a run, latin-1", "after astral", "a pair as two characters", "escaped bytes"],
)
def test_lone_surrogates_raise(text):
    """A lone surrogate has no UTF-8: UnicodeEncodeError, at the place
    that str.encode gives, from to_html and to_html_many alike."""
    with pytest.raises(UnicodeEncodeError) as expected:
        text.encode("utf-8")
    for convert in (textweave.to_html, lambda t: textweave.to_html_many(["fine", t, b"after"])):
        with pytest.raises(UnicodeEncodeError) as raised:
            convert(text)
        assert (raised.value.start, raised.value.end) == (expected.value.start, expected.value.end)


def test_bytes_read_with_surrogateescape():
    """Text decoded with surrogateescape holds bytes that are not UTF-8 as
    surrogates: it converts once encoded back the same way, as bytes."""
    text = b"caf\xe9 \xff\n".decode("utf-8", "surrogateescape")
    with pytest.raises(UnicodeEncodeError):
        textweave.to_html(text)
    assert textweave.to_html(text.encode("utf-8", "surrogateescape")) == b"<p>caf\xe9 \xff</p>\n"


def test_many_keeps_each_type_and_place():
    texts = ("a", b"b", bytearray(b"c"), "d\u20ac")
    assert textweave.to_html_many(texts) == ["<p>a</p>\n", b"<p>b</p>\n", b"<p>c</p>\n", "<p>d\u20ac</p>\n"]
    assert textweave.to_html_many(t for t in ["x", b"y"]) == ["<p>x</p>\n", b"<p>y</p>\n"]


@pytest.mark.parametrize(
    "options",
    [{"character_columns": True}, {"safe_links": True}, {"character_columns": 1, "safe_links": "yes"},
     {"safe_links": False}],
    ids=["character_columns", "safe_links", "both, as truth values", "off"],
)
def test_options_are_keywords(options):
    assert isinstance(textweave.to_html(TEXT, **options), bytes)
    assert isinstance(textweave.to_html(TEXT.decode(), **options), str)
    assert len(textweave.to_html_many([TEXT, TEXT.decode()], **options)) == 2


class NoTruth:
    def __bool__(self):
        raise ZeroDivisionError("no truth")


@pytest.mark.parametrize(
    "call,error,message",
    [
        (lambda: textweave.to_html(None), TypeError, "must be str or a bytes-like object, not 'NoneType'"),
        (lambda: textweave.to_html(12), TypeError, "not 'int'"),
        (lambda: textweave.to_html(["a"]), TypeError, "not 'list'"),
        (lambda: textweave.to_html(), TypeError, "takes 1 positional argument"),
        (lambda: textweave.to_html(b"a", b"b"), TypeError, "takes 1 positional argument"),
        (lambda: textweave.to_html(b"a", True), TypeError, "takes 1 positional argument"),
        (lambda: textweave.to_html(b"a", colour=True), TypeError, "unexpected keyword argument 'colour'"),
        (lambda: textweave.to_html(b"a", safe_links=NoTruth()), ZeroDivisionError, "no truth"),
        (lambda: textweave.to_html(memoryview(b"abcd")[::2]), BufferError, "contiguous"),
        (lambda: textweave.to_html_many(7), TypeError, "must be an iterable of texts"),
        (lambda: textweave.to_html_many([b"a", 7]), TypeError, "not 'int'"),
        (lambda: textweave.to_html_many([b"a"], safe_linkz=1), TypeError, "unexpected keyword argument"),
    ],
    ids=["None", "int", "list", "no text", "two texts", "an option by place", "an unknown option",
         "an option without truth", "a buffer with gaps", "many: no iterable", "many: a wrong item",
         "many: an unknown option"],
)
def test_wrong_arguments(call, error, message):
    with pytest.raises(error, match=re.escape(message)):
        call()


class Watched:
    """A source and a destination that record being used."""

    def __init__(self):
        self.used = []

    def read(self):
        self.used.append("read")
        return TEXT

    def write(self, data):
        self.used.append("write")


@pytest.mark.parametrize("option", [o.python for o in OPTIONS if o.python and o.kind in ("bit", "switch")])
def test_option_without_truth_converts_nothing(option, tmp_path):
    """An option whose truth cannot be told is an error, never off (safe
    links fail closed): each function raises what bool() raised, before it
    reads or writes anything; an unknown keyword is a TypeError."""
    options = {option: NoTruth()}
    watched = Watched()
    calls = {
        "to_html bytes": lambda: textweave.to_html(TEXT, **options),
        "to_html str": lambda: textweave.to_html(TEXT.decode(), **options),
        "to_html_many": lambda: textweave.to_html_many([TEXT, TEXT.decode()], **options),
        "convert": lambda: textweave.convert(watched, watched, **options),
        "convert to a path": lambda: textweave.convert(watched, tmp_path / "page.html", **options),
        "with another on": lambda: textweave.to_html(TEXT, **options, **{
            next(o.python for o in OPTIONS if o.python not in (None, option) and o.kind == "bit"): True}),
    }
    for name, call in calls.items():
        with pytest.raises(ZeroDivisionError, match="no truth"):
            call()
    assert watched.used == [] and list(tmp_path.iterdir()) == []
    for call in (textweave.to_html, textweave.to_html_many, lambda t, **o: textweave.convert(watched, watched, **o)):
        with pytest.raises(TypeError, match="unexpected keyword argument 'safe_link'"):
            call([TEXT], safe_link=True)
    assert watched.used == []


def test_version_is_the_project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    project = re.search(r"project\(\s*textweave\s+VERSION\s+([0-9.]+)", text).group(1)
    assert textweave.__version__ == importlib.metadata.version("textweave") == project
