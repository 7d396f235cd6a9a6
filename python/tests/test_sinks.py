# SPDX-License-Identifier: MIT
"""The write loop and the gatherer that the extension shares with the
program (common/sinks.h), through the package: a file descriptor whose
write takes nothing is an OSError with EIO, not a loop for ever; and a
fragment many times the room first taken for it comes back whole."""
import errno
import os
import subprocess
import sys
from pathlib import Path

import textweave

from conftest import build_tool

# A conversion to /dev/stdout, a descriptor of the extension's own on the
# same pipe, which the shim makes take nothing.
ZERO_WRITE = """
import io, sys, textweave
try:
    textweave.convert(io.BytesIO(b"a\\n"), "/dev/stdout")
except OSError as e:
    print(e.errno, e.filename, file=sys.stderr)
    sys.exit(3)
"""


def test_write_that_takes_nothing_is_eio():
    shim = build_tool(Path("tests") / "libpreload_shim.so")
    env = dict(os.environ, LD_PRELOAD=str(shim), SHIM_ZERO_WRITE="1")
    # Without the check the extension would try again for ever: the
    # timeout ends it.
    run = subprocess.run([sys.executable, "-c", ZERO_WRITE], env=env, capture_output=True, text=True, timeout=60)
    assert (run.returncode, run.stderr, run.stdout) == (3, f"{errno.EIO} /dev/stdout\n", "")


def test_fragment_of_many_rooms_is_whole(program):
    # The room first taken is the text and an eighth more, with 256 bytes:
    # each '<' is written as the four bytes of "&lt;".
    text = b"<" * 100_000
    expected = b"<p>" + b"&lt;" * len(text) + b"</p>\n"
    assert len(expected) > 2 * (len(text) + len(text) // 8 + 256)
    assert textweave.to_html(text) == expected
    assert textweave.to_html(text.decode()) == expected.decode()
    assert textweave.to_html_many([text, b"a"]) == [expected, b"<p>a</p>\n"]
    assert program(text) == expected
