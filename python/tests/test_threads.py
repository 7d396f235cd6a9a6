# SPDX-License-Identifier: MIT
"""Conversions in many threads at once give what they give one after
another: every way in, over the many-documents workload; and a bytearray
changed by another thread while it is converted."""
import io
import os
import pathlib
import subprocess
import sys
import tempfile
import threading
from concurrent.futures import ThreadPoolExecutor

import pytest

import textweave


@pytest.fixture(scope="module")
def documents(gen_corpus, tmp_path_factory):
    folder = tmp_path_factory.mktemp("documents")
    subprocess.run([str(gen_corpus), "documents", "300", str(folder)], check=True, stderr=subprocess.DEVNULL)
    return sorted(folder.glob("*.txt"))


def conversions(path, out_folder):
    """Each way to convert one document, with what it gave."""
    data = path.read_bytes()
    streamed = io.BytesIO()
    textweave.convert(path, streamed)
    fd, name = tempfile.mkstemp(dir=out_folder)
    os.close(fd)
    written = pathlib.Path(name)
    textweave.convert(path, written)
    with open(path, "rb") as f:
        from_file = io.BytesIO()
        textweave.convert(f, from_file)
    return [
        textweave.to_html(data),
        textweave.to_html(data.decode()).encode(),
        textweave.to_html(bytearray(data)),
        streamed.getvalue(),
        written.read_bytes(),
        from_file.getvalue(),
        *textweave.to_html_many([data, data.decode()[::-1]]),
    ]


def test_threads_at_once_as_one_after_another(documents, tmp_path):
    alone = [conversions(path, tmp_path) for path in documents]
    for row, path in zip(alone, documents):
        assert row[:-2] == [row[0]] * 6, path
    for threads in (2, 8, 16):
        with ThreadPoolExecutor(threads) as pool:
            assert list(pool.map(lambda path: conversions(path, tmp_path), documents * 2)) == alone * 2


def test_bytearray_changed_by_another_thread():
    """While one thread converts a bytearray (to_html copies it first, and
    converts without the interpreter's lock), another overwrites it with one
    text or the other, as fast as it can: each fragment is one text's,
    whole, from every way in, until both threads have done a hundred turns
    (the interpreter hands its lock over more often meanwhile, so that the
    converting thread gets it back soon after each conversion)."""
    first = b"First\n=====\n\n- a *** list *** & more\n\n" * 5000
    second = (b"Second & last\n-------------\n\n    quoted <text>\n\n" * 5000)[: len(first)]
    second = second[:-1] + b"\n"
    expected = {textweave.to_html(first), textweave.to_html(second)}
    assert len(expected) == 2
    text = bytearray(first)
    view = memoryview(text)
    stop = threading.Event()
    turns = []

    def overwrite():
        while not stop.is_set():
            text[:] = second if len(turns) % 2 else first
            turns.append(None)

    writer = threading.Thread(target=overwrite)
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-4)
    writer.start()
    try:
        conversions = 0
        while conversions < 100 or len(turns) < 100:
            results = [textweave.to_html(text), textweave.to_html(view), *textweave.to_html_many([text, view])]
            assert set(results) <= expected
            conversions += 1
    finally:
        stop.set()
        writer.join()
        sys.setswitchinterval(interval)
