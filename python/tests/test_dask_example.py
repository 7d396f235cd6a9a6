# SPDX-License-Identifier: MIT
"""examples/dask_convert.py over a tree of 2,000 documents with a local
cluster of 2 worker processes: every page is the program's output for its
document, and no temporary file is left."""
import subprocess
import sys

import pytest

from conftest import ROOT

pytest.importorskip("distributed", reason="Dask's distributed scheduler is not installed (python3-distributed)")


def test_tree_on_two_workers(gen_corpus, program, tmp_path):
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
    documents = sorted(src.rglob("*.txt"))
    assert len(documents) == 2000
    for document in documents:
        page = dst / document.relative_to(src).with_suffix(".html")
        assert page.read_bytes() == program(document.read_bytes()), page
    assert sorted(p for p in dst.rglob("*") if p.is_file()) == sorted(
        dst / d.relative_to(src).with_suffix(".html") for d in documents
    )
