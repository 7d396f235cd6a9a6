# SPDX-License-Identifier: MIT
"""The installed package's type hints, as a type checker reads them: the
package itself passes mypy --strict, code that uses it well passes, and
code that uses it wrongly does not."""
import subprocess
import sys

import pytest

pytest.importorskip("mypy", reason="mypy is not installed (Debian package mypy)")

GOOD = """
import io
from typing import Union
import textweave

text: str = textweave.to_html("text")
data: bytes = textweave.to_html(b"text", character_columns=True)
buffered: bytes = textweave.to_html(bytearray(b"x"), safe_links=True)
texts: list[str] = textweave.to_html_many(["a", "b"])
datas: list[bytes] = textweave.to_html_many([b"a", memoryview(b"b")])
mixed: list[Union[str, bytes]] = textweave.to_html_many(["a", b"b"])
textweave.convert("notes.txt", b"notes.html", safe_links=True)
textweave.convert(io.BytesIO(b"x"), io.BytesIO())
with open("notes.txt", "rb") as f, open("notes.html", "wb") as g:
    textweave.convert(f, g)
version: str = textweave.__version__
page: str = textweave.to_page("text", toc=True, title="T", css=["a.css"], lang="en", source="notes.txt")
page_bytes: bytes = textweave.to_page(b"text", template="{{body}}", heading_ids=True)
contents: str = textweave.to_html("text", toc=True, source_lines=True)
found: list[textweave.Diagnostic] = textweave.check("Title\\n====\\n", character_columns=True)
line: int = found[0].line
code: str = textweave.check(b"x")[0].code
"""

BAD = {
    "str gives str": 'data: bytes = textweave.to_html("text")',
    "no int": "textweave.to_html(1)",
    "options by keyword": 'textweave.to_html(b"x", True)',
    "no such option": 'textweave.to_html(b"x", colour=True)',
    "no int source": 'textweave.convert(1, "out.html")',
    "no text file": 'textweave.convert(open("notes.txt"), "out.html")',
    "a page of str is str": 'data: bytes = textweave.to_page("text")',
    "a title is str": 'textweave.to_page("x", title=1)',
    "style sheets are str": 'textweave.to_page("x", css=[b"a.css"])',
    "a line is an int": 's: str = textweave.check("x")[0].line',
    "check takes no such option": 'textweave.check("x", colour=True)',
    "a Diagnostic cannot change": 'textweave.check("x")[0].line = 3',
}


@pytest.fixture(scope="module")
def errors(tmp_path_factory):
    """mypy --strict over the installed package, then once over the good
    use and each wrong use, each in a file of its own: the error lines by
    file, and all that mypy said."""
    folder = tmp_path_factory.mktemp("typing")
    files = {"good.py": GOOD}
    files.update((f"bad_{i}.py", "import textweave\n" + code + "\n") for i, code in enumerate(BAD.values()))
    for name, code in files.items():
        (folder / name).write_text(code)
    found = {}
    output = ""
    for targets in (["-p", "textweave"], list(files)):
        result = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental", *targets],
                                cwd=folder, capture_output=True, text=True)
        output += result.stdout + result.stderr
        for line in result.stdout.splitlines():
            if ": error:" in line:
                found.setdefault(line.split(":")[0], []).append(line)
    return found, output


def test_package_and_good_use_pass(errors):
    found, output = errors
    assert [name for name in found if not name.startswith("bad_")] == [], output


@pytest.mark.parametrize("index", range(len(BAD)), ids=BAD.keys())
def test_wrong_use_fails(errors, index):
    found, output = errors
    assert any(":2: error:" in line for line in found.get(f"bad_{index}.py", [])), output
