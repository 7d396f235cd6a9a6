# SPDX-License-Identifier: MIT
"""The Python guide's examples, run as they are shown: every >>> line of
the ```pycon blocks of docs/python.md gives what is written under it."""
import doctest
import re

from conftest import ROOT

GUIDE = "docs/python.md"


def test_guide_examples(tmp_path, monkeypatch):
    guide = (ROOT / GUIDE).read_text(encoding="utf-8")
    blocks = re.findall(r"^```pycon\n(.*?)^```$", guide, flags=re.S | re.M)
    assert blocks, f"no ```pycon block in {GUIDE}"
    monkeypatch.chdir(tmp_path)
    (tmp_path / "notes.txt").write_bytes(b"Notes\n=====\n\nA link: ___ here ___ http://example.org/\n")
    parser = doctest.DocTestParser()
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    for i, block in enumerate(blocks):
        runner.run(parser.get_doctest(block, {}, f"{GUIDE}, block {i + 1}", GUIDE, 0))
    result = runner.summarize(verbose=False)
    assert result.failed == 0 and result.attempted > 0
    assert (tmp_path / "notes.html").read_bytes().startswith(b"<h1>Notes</h1>\n")
