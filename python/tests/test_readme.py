# SPDX-License-Identifier: MIT
"""The README's Python examples, run as they are shown: every >>> line of
its ```pycon blocks gives what is written under it."""
import doctest
import re

from conftest import ROOT


def test_readme_examples(tmp_path, monkeypatch):
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    blocks = re.findall(r"^```pycon\n(.*?)^```$", readme, flags=re.S | re.M)
    assert blocks, "no ```pycon block in README.md"
    monkeypatch.chdir(tmp_path)
    (tmp_path / "notes.txt").write_bytes(b"Notes\n=====\n\nA link: ___ here ___ http://example.org/\n")
    parser = doctest.DocTestParser()
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    for i, block in enumerate(blocks):
        runner.run(parser.get_doctest(block, {}, f"README.md, block {i + 1}", "README.md", 0))
    result = runner.summarize(verbose=False)
    assert result.failed == 0 and result.attempted > 0
    assert (tmp_path / "notes.html").read_bytes().startswith(b"<h1>Notes</h1>\n")
