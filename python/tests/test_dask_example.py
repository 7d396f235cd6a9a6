# SPDX-License-Identifier: MIT
"""examples/dask_convert.py over a tree of 2,000 documents with a local
cluster of 2 worker processes: the same tree of pages as the program's
batch mode makes, byte for byte, and no temporary file left."""
import subprocess
import sys

import pytest

from conftest import ROOT, build_tool

pytest.importorskip("distributed", reason="Dask's distributed scheduler is not installed (python3-distributed)")


def test_tree_on_two_workers(gen_corpus, tmp_path):
    flat = tmp_path / "flat"
    flat.mkdir()
    subprocess.run([str(gen_corpus), "documents", "2000", str(flat)], check=True, stderr=subprocess.DEVNULL)
    src = tmp_path / "src"
    for i, document in enumerate(sorted(flat.iterdir())):
        folder = src / f"part{i % 20}" / ("deeper" if i % 3 == 0 else "")
        folder.mkdir(parents=True, exist_ok=True)
        document.rename(folder / document.name)
    dst = tmp_path / "dst"
    result = subprocess.run(
        [sys.executable, str(ROOT / "examples" / "dask_convert.py"), str(src), str(dst), "--workers", "2"],
        capture_output=True, text=True, timeout=300,
    )
    assert result.returncode == 0, result.stdout + result.stderr
    assert "2000 documents" in result.stdout
    documents = sorted(str(d.relative_to(src)) for d in src.rglob("*.txt"))
    assert len(documents) == 2000
    # The program's batch mode makes the same tree of pages.
    expected = tmp_path / "expected"
    subprocess.run([str(build_tool("textweave")), "-d", str(expected), *documents], cwd=src, check=True)
    pages = sorted(str(p.relative_to(expected)) for p in expected.rglob("*") if p.is_file())
    assert len(pages) == 2000
    assert sorted(str(p.relative_to(dst)) for p in dst.rglob("*") if p.is_file()) == pages
    for page in pages:
        assert (dst / page).read_bytes() == (expected / page).read_bytes(), page
