# SPDX-License-Identifier: MIT
"""examples/convert.py, the library through ctypes: the program's bytes with
the build's shared library; one line that says what is missing, and how to
install it, with status 1 when no library loads; status 2 for a command
line it does not take."""
import subprocess
import sys

import pytest

from conftest import ROOT, build_tool

EXAMPLE = ROOT / "examples" / "convert.py"


def run(*arguments, data=b""):
    return subprocess.run([sys.executable, str(EXAMPLE), *map(str, arguments)], input=data, capture_output=True)


def test_converts_as_the_program(program):
    sample = (ROOT / "examples" / "sample.txt").read_bytes()
    result = run(build_tool("libtextweave.so.1"), data=sample)
    assert (result.returncode, result.stderr) == (0, b"")
    assert result.stdout == program(sample)


@pytest.mark.parametrize(
    "library,reason",
    [
        ("libtextweave-none.so.1", "cannot open shared object file"),
        (EXAMPLE, "invalid ELF header"),
        ("libm.so.6", "undefined symbol: textweave_to_html"),
    ],
    ids=["missing", "not a library", "another library"],
)
def test_missing_library_is_said_in_one_line(library, reason):
    result = run(library, data=b"text\n")
    lines = result.stderr.decode().splitlines()
    assert (result.returncode, result.stdout, len(lines)) == (1, b"", 1), result.stderr
    assert lines[0].startswith("convert.py: cannot load the textweave library: ")
    assert reason in lines[0]
    assert "sudo apt-get install libtextweave1" in lines[0]


def test_command_line_not_understood():
    result = run("libtextweave.so.1", "more")
    assert (result.returncode, result.stdout) == (2, b"")
    assert result.stderr == b"usage: convert.py [LIBRARY] < TEXT > HTML\n"
