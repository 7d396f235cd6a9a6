# SPDX-License-Identifier: MIT
"""convert between paths, file objects and pipes; the fragment streamed in
blocks; the errors of reading, writing and of a destination's write."""
import array
import errno
import io
import mmap
import os
import pathlib
import re
import subprocess
import sys
import threading

import pytest

import textweave

TEXT = b"Notes\n=====\n\nA *** first *** line & more.\n\n    Quoted.\n\n- one\n\n- two\n"
HTML = textweave.to_html(TEXT)


def large_text(megabytes):
    """About that many megabytes of paragraphs, lists and tables, with
    something to escape in each."""
    block = (
        b"A paragraph of plain words with & and < to escape, long enough to wrap\n"
        b"onto a second line of its own.\n\n- an item\n\n- another item\n\n"
        b"Name   Value\n----   -----\nfoo    1\n\n"
    )
    return block * (megabytes * 10**6 // len(block) + 1)


class Recorder:
    """A destination that keeps each block it is given."""

    def __init__(self):
        self.blocks = []

    def write(self, data):
        self.blocks.append(data)
        return len(data)

    def value(self):
        return b"".join(self.blocks)


@pytest.fixture
def source(tmp_path):
    path = tmp_path / "notes.txt"
    path.write_bytes(TEXT)
    return path


@pytest.mark.parametrize("kind", [str, bytes, pathlib.Path], ids=["str", "bytes", "Path"])
def test_path_to_path(source, tmp_path, kind):
    out = tmp_path / "notes.html"
    out.write_bytes(b"x" * 10000)  # a longer file is cut to the fragment
    textweave.convert(kind(source) if kind is not bytes else os.fsencode(source), kind(out) if kind is not bytes else os.fsencode(out))
    assert out.read_bytes() == HTML


def test_path_to_file_objects(source, tmp_path):
    out = io.BytesIO()
    textweave.convert(source, out)
    assert out.getvalue() == HTML
    with open(tmp_path / "buffered.html", "wb") as f:
        textweave.convert(source, f)
    assert (tmp_path / "buffered.html").read_bytes() == HTML
    with open(tmp_path / "raw.html", "wb", buffering=0) as f:
        textweave.convert(source, f)
    assert (tmp_path / "raw.html").read_bytes() == HTML


@pytest.mark.parametrize("buffering", [-1, 0], ids=["buffered", "raw"])
def test_file_object_from_where_it_stands(source, buffering):
    """A file's descriptor is read from where the file object's reading
    stands, though a buffered file has read further ahead, and the file is
    left at its end."""
    first = TEXT.index(b"A ***")
    with open(source, "rb", buffering=buffering) as f:
        assert f.read(first) == TEXT[:first]
        out = io.BytesIO()
        textweave.convert(f, out)
        assert out.getvalue() == textweave.to_html(TEXT[first:])
        assert f.read() == b""


def test_file_object_without_descriptor():
    data = io.BytesIO(b"skipped\n\n" + TEXT)
    data.seek(len(b"skipped\n\n"))
    out = Recorder()
    textweave.convert(data, out)
    assert out.value() == HTML


def test_file_object_read_and_written(tmp_path):
    """Bytes written to a file open for both, not yet flushed, are read."""
    with open(tmp_path / "both.txt", "w+b") as f:
        f.write(TEXT)
        f.seek(0)
        out = io.BytesIO()
        textweave.convert(f, out)
    assert out.getvalue() == HTML


@pytest.mark.parametrize("buffering", [-1, 0], ids=["buffered", "raw"])
def test_pipes(buffering):
    """From a pipe (the library reads it whole, or Python reads what a
    buffered pipe has) into a pipe, with a thread at each end."""
    text = large_text(3)
    source_read, source_write = os.pipe()
    out_read, out_write = os.pipe()
    got = []

    def feed():
        with open(source_write, "wb") as f:
            f.write(text)

    def drain():
        with open(out_read, "rb") as f:
            got.append(f.read())

    threads = [threading.Thread(target=feed), threading.Thread(target=drain)]
    for t in threads:
        t.start()
    with open(source_read, "rb", buffering=buffering) as src, open(out_write, "wb") as dst:
        textweave.convert(src, dst)
    for t in threads:
        t.join()
    assert got == [textweave.to_html(text)]


def test_subprocess_pipes(tmp_path):
    """A program's output converted as it comes, into another's input."""
    script = f"import sys; sys.stdout.buffer.write({TEXT!r} * 1000)"
    with subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE) as producer, subprocess.Popen(
        [sys.executable, "-c", "import sys; sys.stdout.buffer.write(sys.stdin.buffer.read())"],
        stdin=subprocess.PIPE,
        stdout=open(tmp_path / "out.html", "wb"),
    ) as consumer:
        textweave.convert(producer.stdout, consumer.stdin)
        consumer.stdin.close()
    assert (tmp_path / "out.html").read_bytes() == textweave.to_html(TEXT * 1000)


def test_streamed_in_blocks(tmp_path):
    """The fragment of a large file arrives in many blocks, each bytes, that
    together are the whole."""
    text = large_text(8)
    path = tmp_path / "large.txt"
    path.write_bytes(text)
    out = Recorder()
    textweave.convert(path, out)
    assert len(out.blocks) > 8
    assert all(type(block) is bytes for block in out.blocks)
    assert out.value() == textweave.to_html(text)


def test_partial_writes_get_the_rest():
    """A write that takes fewer bytes than it is given, as a raw file may,
    is given the rest."""

    class Slow(Recorder):
        def write(self, data):
            self.blocks.append(data[:5])
            return min(5, len(data))

    out = Slow()
    textweave.convert(io.BytesIO(TEXT), out)
    assert out.value() == HTML


def test_write_that_takes_nothing_is_an_error():
    """A write that reports no bytes taken would take none again: the
    conversion stops with an OSError, as the program's does, instead of
    losing the block."""

    class Stuck(Recorder):
        def write(self, data):
            return 0

    with pytest.raises(OSError) as raised:
        textweave.convert(io.BytesIO(TEXT), Stuck())
    assert raised.value.errno == errno.EIO


class Counted(int):
    pass


@pytest.mark.parametrize(
    "returned", [lambda n: None, lambda n: n, lambda n: Counted(n), lambda n: True],
    ids=["None", "the length", "an int subclass", "True, one byte at a time"],
)
def test_write_results_that_count(returned):
    """None takes the block, an int that many bytes of it."""

    class Writer(Recorder):
        def write(self, data):
            taken = returned(len(data))
            self.blocks.append(data if taken is None else data[:taken])
            return taken

    out = Writer()
    textweave.convert(io.BytesIO(TEXT), out)
    assert out.value() == HTML


@pytest.mark.parametrize(
    "returned,error,message",
    [
        (str, TypeError, "write() returned 'str', not an int or None"),
        (float, TypeError, "returned 'float'"),
        (lambda n: b"", TypeError, "returned 'bytes'"),
        (lambda n: n + 1, ValueError, f"returned {len(HTML) + 1} for a block of {len(HTML)} bytes"),
        (lambda n: -1, ValueError, "returned -1 for a block"),
        (lambda n: 2**63, ValueError, f"returned {2**63} for a block"),
        (lambda n: 10**30, ValueError, f"returned {10**30} for a block"),
    ],
    ids=["str", "float", "bytes", "one more", "negative", "past Py_ssize_t", "10**30"],
)
def test_write_results_that_do_not_count(returned, error, message):
    """Anything but None or a count of the bytes given is an error, and
    write is not called again."""

    class Writer(Recorder):
        def write(self, data):
            super().write(data)
            return returned(len(data))

    out = Writer()
    with pytest.raises(error, match=re.escape(message)):
        textweave.convert(io.BytesIO(TEXT), out)
    assert out.blocks == [HTML]


class Reader:
    """A source without a descriptor whose read gives what it is given."""

    def __init__(self, data):
        self.data = data

    def read(self):
        return self.data


def test_read_gives_any_buffer():
    m = mmap.mmap(-1, len(TEXT))
    m.write(TEXT)
    for data in (TEXT, bytearray(TEXT), memoryview(TEXT), memoryview(b"xx" + TEXT)[2:], array.array("B", TEXT), m):
        out = io.BytesIO()
        textweave.convert(Reader(data), out)
        assert out.getvalue() == HTML, type(data)


def test_read_that_gives_no_buffer(tmp_path):
    """Only a buffer is text: an int that read gives is not a descriptor to
    read (here a secret file's, and standard input's)."""
    with open(tmp_path / "secret.txt", "wb+") as secret:
        secret.write(b"the secret\n")
        secret.seek(0)
        for data in (secret.fileno(), 0, True, 1.5, None, [1, 2], "text"):
            out = Recorder()
            with pytest.raises(TypeError, match=f"its read\\(\\) gave {type(data).__name__}, not a bytes-like"):
                textweave.convert(Reader(data), out)
            assert out.blocks == []
        assert secret.tell() == 0


@pytest.mark.parametrize("view", [False, True], ids=["bytearray, resized", "memoryview of it, overwritten"])
def test_buffer_changed_while_converted(view):
    """A bytearray that read gave, changed by the destination's write while
    it is converted, converts as it was when read."""
    text = bytearray(large_text(2))
    original = bytes(text)
    data = memoryview(text) if view else text

    class Changing(Recorder):
        def write(self, data):
            if not self.blocks:
                if view:
                    text[:] = bytes(reversed(original))
                else:
                    text[:] = b"changed *** text ***\n" * 10
            return super().write(data)

    out = Changing()
    textweave.convert(Reader(data), out)
    assert len(out.blocks) > 1 and text != original
    assert out.value() == textweave.to_html(original)


@pytest.mark.parametrize("text", [TEXT, b"\n \n"], ids=["text", "blank"])
def test_into_itself(tmp_path, text):
    """A file converted into itself is read whole first: it ends up holding
    its fragment (nothing, for a blank file)."""
    path = tmp_path / "same.txt"
    path.write_bytes(text)
    textweave.convert(path, path)
    assert path.read_bytes() == textweave.to_html(text)


def test_options_reach_streams(source, tmp_path):
    for options in ({"character_columns": True}, {"safe_links": True}):
        out = io.BytesIO()
        textweave.convert(source, out, **options)
        assert out.getvalue() == textweave.to_html(TEXT, **options)


class Failure(Exception):
    pass


def test_exception_from_write_passes_unchanged(tmp_path):
    """What a destination's write raises comes out of convert as it was
    raised, and stops the conversion: write is not called again."""
    path = tmp_path / "large.txt"
    path.write_bytes(large_text(4))
    raised = Failure("disk on fire")

    class Failing:
        def __init__(self, at):
            self.at, self.calls = at, 0

        def write(self, data):
            self.calls += 1
            if self.calls == self.at:
                raise raised
            return len(data)

    for source, at in ((path, 2), (io.BytesIO(TEXT), 1)):  # from a file, and from memory
        out = Failing(at)
        with pytest.raises(Failure) as caught:
            textweave.convert(source, out)
        assert caught.value is raised
        assert out.calls == at


def test_read_errors(tmp_path, source):
    missing = tmp_path / "missing.txt"
    with pytest.raises(FileNotFoundError) as e:
        textweave.convert(missing, io.BytesIO())
    assert (e.value.errno, e.value.filename) == (errno.ENOENT, str(missing))
    with pytest.raises(IsADirectoryError) as e:
        textweave.convert(str(tmp_path), io.BytesIO())
    assert (e.value.errno, e.value.filename) == (errno.EISDIR, str(tmp_path))
    # A file object whose descriptor cannot be read.
    with open(tmp_path / "written.txt", "wb") as f:
        with pytest.raises(OSError) as e:
            textweave.convert(f, io.BytesIO())
    assert (e.value.errno, e.value.filename) == (errno.EBADF, str(tmp_path / "written.txt"))
    # Nothing was written to a destination path before the read failed.
    out = tmp_path / "kept.html"
    out.write_bytes(b"kept")
    with pytest.raises(FileNotFoundError):
        textweave.convert(missing, out)
    assert out.read_bytes() == b"kept"


def test_write_errors(source, tmp_path):
    with pytest.raises(FileNotFoundError) as e:
        textweave.convert(source, tmp_path / "no" / "such.html")
    assert e.value.filename == str(tmp_path / "no" / "such.html")
    if not os.access("/dev/full", os.W_OK):
        pytest.skip("no /dev/full")
    with pytest.raises(OSError) as e:
        textweave.convert(source, "/dev/full")
    assert (e.value.errno, e.value.filename) == (errno.ENOSPC, "/dev/full")
    with open("/dev/full", "wb", buffering=0) as full:
        with pytest.raises(OSError) as e:
            textweave.convert(source, full)
    assert e.value.errno == errno.ENOSPC


def test_file_that_changes_while_converted(tmp_path):
    """A regular file cut short while it is converted (here by the
    destination, at the first block) is an OSError with its name."""
    path = tmp_path / "changing.txt"
    path.write_bytes(large_text(4))

    class Cutting(Recorder):
        def write(self, data):
            if not self.blocks:
                os.truncate(path, 1000)
            return super().write(data)

    with pytest.raises(OSError, match="changed") as e:
        textweave.convert(path, Cutting())
    assert (e.value.errno, e.value.filename) == (None, str(path))


@pytest.mark.parametrize(
    "source,destination,message",
    [
        (io.StringIO("text"), io.BytesIO(), "not a text file"),
        (b"path".decode, io.BytesIO(), "must be a path or a binary file object"),
        (7, io.BytesIO(), "not 'int'"),
        (io.BytesIO(b"x"), io.StringIO(), "not a text file"),
        (io.BytesIO(b"x"), 7, "not 'int'"),
        (io.BytesIO(b"x"), object(), "not 'object'"),
    ],
    ids=["text source", "no read", "int source", "text destination", "int destination", "no write"],
)
def test_wrong_types(source, destination, message):
    with pytest.raises(TypeError, match=message):
        textweave.convert(source, destination)


def test_read_that_gives_str():
    class Reader:
        def read(self):
            return "text"

    with pytest.raises(TypeError, match="gave str"):
        textweave.convert(Reader(), io.BytesIO())


def test_unknown_option(source):
    with pytest.raises(TypeError, match="unexpected keyword argument 'colour'"):
        textweave.convert(source, io.BytesIO(), colour=True)


def test_out_of_memory():
    """MemoryError when memory runs out, in memory or reading a pipe, and
    the process goes on converting: in a process whose address space is
    capped a little above what it uses."""
    script = r"""
import io, os, resource, threading
import textweave
text = b"a paragraph & more\n\n" * (200 * 10**6 // 20)
ascii = text.decode()
wide = "\u20ac" + ascii
source, sink = os.pipe()
with open("/proc/self/statm") as statm:
    size = int(statm.read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (size + 150 * 2**20, resource.RLIM_INFINITY))

def feed():
    try:
        with open(sink, "wb") as f:
            f.write(text)
    except BrokenPipeError:
        pass

failed = []
for convert in (lambda: textweave.to_html(text), lambda: textweave.to_html(ascii),
                lambda: textweave.to_html(wide), lambda: textweave.to_html_many([b"x", text])):
    try:
        convert()
    except MemoryError:
        failed.append("MemoryError")
feeder = threading.Thread(target=feed)
feeder.start()
try:
    with open(source, "rb", buffering=0) as f:
        textweave.convert(f, io.BytesIO())
except MemoryError:
    failed.append("MemoryError")
feeder.join()
assert textweave.to_html("still *** converting ***") == "<p>still <strong> converting </strong></p>\n"
print(" ".join(failed))
"""
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["MemoryError"] * 5
