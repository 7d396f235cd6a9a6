# SPDX-License-Identifier: MIT
"""A 100 MB input through each way in, as the program converts it; a file
converted in bounded memory; and no memory kept by 200,000 conversions."""
import hashlib
import subprocess
import sys

import pytest

import textweave

from conftest import build_tool


@pytest.fixture(scope="module")
def large(gen_corpus, tmp_path_factory):
    """100 MB of the mixed corpus and the program's output for it."""
    folder = tmp_path_factory.mktemp("large")
    text = folder / "mixed-100.txt"
    html = folder / "mixed-100.html"
    with open(text, "wb") as out:
        subprocess.run([str(gen_corpus), "mixed", "100"], stdout=out, stderr=subprocess.DEVNULL, check=True)
    with open(text, "rb") as source, open(html, "wb") as out:
        subprocess.run([str(build_tool("textweave"))], stdin=source, stdout=out, check=True)
    return text, html


def digest(data):
    return hashlib.sha256(data).hexdigest()


def test_100_megabytes(large):
    text, html = large
    data = text.read_bytes()
    assert len(data) >= 100 * 10**6
    expected = digest(html.read_bytes())
    assert digest(textweave.to_html(data)) == expected
    assert digest(textweave.to_html(data.decode()).encode()) == expected


def test_100_megabytes_streamed_in_bounded_memory(large, tmp_path):
    """A regular file to a file: the same bytes, in a process that never
    holds more than a few megabytes of them."""
    text, html = large
    out = tmp_path / "out.html"
    script = (
        "import resource, sys, textweave\n"
        "textweave.convert(sys.argv[1], sys.argv[2])\n"
        "print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)\n"
    )
    baseline = subprocess.run(
        [sys.executable, "-c", script.replace("textweave.convert", "(lambda a, b: None)")] + [str(text), str(out)],
        capture_output=True, text=True, check=True,
    )
    result = subprocess.run([sys.executable, "-c", script, str(text), str(out)], capture_output=True, text=True,
                            check=True)
    assert digest(out.read_bytes()) == digest(html.read_bytes())
    grown_kb = int(result.stdout) - int(baseline.stdout)
    assert grown_kb < 32 * 1024, f"converting 100 MB took {grown_kb} KB more"


LEAK_CHECK = r"""
import io, sys, textweave

def rss_kb():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4096 // 1024

class Stop(Exception):
    pass

class Failing:
    def write(self, data):
        raise Stop()

def one(i):
    # New objects each time, so that a reference kept to a text or a
    # result shows as memory that grows.
    text = b"Title %d\n=======\n\n- item *** %d *** & more\n" % (i, i)
    textweave.to_html(text)
    textweave.to_html(text.decode() + "\u20ac")
    if i % 10 == 0:
        textweave.to_html_many([text, text.decode(), bytearray(text)], safe_links=True)
        textweave.convert(io.BytesIO(text), io.BytesIO())
        for wrong in (lambda: textweave.to_html(i), lambda: textweave.to_html("\ud800%d" % i),
                      lambda: textweave.convert(io.BytesIO(text), Failing())):
            try:
                wrong()
            except (TypeError, UnicodeEncodeError, Stop):
                pass

for i in range(1000):
    one(i)
before = rss_kb()
for i in range(1000, 200000):
    one(i)
print(rss_kb() - before)
"""


def test_no_leak():
    """200,000 conversions, errors among them: resident memory flat after
    the first thousand."""
    result = subprocess.run([sys.executable, "-c", LEAK_CHECK], capture_output=True, text=True, check=True)
    grown_kb = int(result.stdout)
    assert grown_kb < 1024, f"resident memory grew by {grown_kb} KB over 199,000 conversions"
