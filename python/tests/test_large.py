# SPDX-License-Identifier: MIT
"""A 100 MB input through each way in, as the program converts it; a file
converted in bounded memory; fragments many times longer than their text;
and no memory kept by 200,000 conversions."""
import hashlib
import os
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


# Converts each file named on the command line through each way in memory
# and prints the digests of the four fragments, a line a file.
EXPANDING = r"""
import hashlib, sys, textweave
for path in sys.argv[1:]:
    with open(path, "rb") as f:
        text = f.read()
    fragments = [textweave.to_html(text), textweave.to_html(text.decode()).encode(),
                 *(f if isinstance(f, bytes) else f.encode() for f in textweave.to_html_many([text, text.decode()]))]
    print(" ".join(hashlib.sha256(f).hexdigest() for f in fragments))
"""

# glibc's checking malloc, which finds a write past the end of a block
# when the block is freed or grown, even one too short to crash.
MALLOC_DEBUG = "/lib/x86_64-linux-gnu/libc_malloc_debug.so.0"


def test_fragment_many_times_the_room(program, tmp_path):
    """Texts of characters that each become an entity of 4 to 6 bytes: the
    fragment is up to six times the text, more than the room guessed for
    it doubled twice, and comes in one block while it is under the
    library's block size. Each way in memory gives the program's bytes, in
    a process of its own, with glibc's checking malloc where it is."""
    sizes = [1000, 10_000, 40_000, 200_000, 4_000_000]
    texts = [(chars * (size // len(chars) + 1))[:size] for size in sizes for chars in (b'"', b"&", b"<&>\"\n")]
    paths = []
    for i, text in enumerate(texts):
        paths.append(tmp_path / f"{i}.txt")
        paths[-1].write_bytes(text)
    env = dict(os.environ)
    if os.path.exists(MALLOC_DEBUG):
        env.update(LD_PRELOAD=MALLOC_DEBUG, MALLOC_CHECK_="3")
    result = subprocess.run([sys.executable, "-c", EXPANDING, *map(str, paths)], capture_output=True, text=True,
                            env=env)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert len(lines) == len(texts)
    for text, line in zip(texts, lines):
        expected = program(text)
        assert len(expected) > 4 * len(text)
        assert line.split() == [digest(expected)] * 4, (len(text), text[:4])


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
