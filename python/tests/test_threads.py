# SPDX-License-Identifier: MIT
"""Conversions in many threads at once give what they give one after
another: every way in, over the many-documents workload."""
import io
import os
import pathlib
import subprocess
import tempfile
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
