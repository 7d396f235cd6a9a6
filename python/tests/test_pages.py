# SPDX-License-Identifier: MIT
"""convert to a destination path: a regular file, or none, written whole
into a hidden file beside it and renamed over it, its permission mode
kept; anything else (a symbolic link, a FIFO, a device) opened only once
the source has been read whole; and a source that fails leaves the old
page as it was, byte for byte and mode, with no hidden file left."""
import errno
import io
import os
import stat
import subprocess
import sys
import threading

import pytest

import textweave

TEXT = b"Notes\n=====\n\nA *** first *** line & more.\n"
HTML = textweave.to_html(TEXT)
OLD = b"<p>the old page, longer than the new one will be</p>\n" * 20


class Failure(Exception):
    pass


class Raising:
    """A source without a descriptor whose read fails."""

    def read(self):
        raise Failure("the disk went away")


@pytest.fixture(params=["missing", "a folder", "/proc/self/mem", "mode 000", "a write-only file",
                        "a read that raises"])
def failing(request, tmp_path):
    """A source that cannot be read, and the exception it gives."""
    name = request.param
    if name == "missing":
        return tmp_path / "missing.txt", FileNotFoundError
    if name == "a folder":
        return tmp_path, IsADirectoryError
    if name == "/proc/self/mem":
        return "/proc/self/mem", OSError
    if name == "mode 000":
        if os.geteuid() == 0:
            pytest.skip("root reads a file of mode 000")
        path = tmp_path / "unreadable.txt"
        path.write_bytes(TEXT)
        path.chmod(0)
        return path, PermissionError
    if name == "a write-only file":  # a descriptor that cannot be read
        f = open(tmp_path / "written.txt", "wb")
        request.addfinalizer(f.close)
        return f, OSError
    return Raising(), Failure


def state(path):
    """What must not change of a page: its bytes, mode, inode and time."""
    status = os.lstat(path)
    return path.read_bytes(), stat.S_IMODE(status.st_mode), status.st_ino, status.st_mtime_ns


def listing(folder):
    return sorted(p.name for p in folder.iterdir())


@pytest.fixture
def pages(tmp_path):
    folder = tmp_path / "pages"
    folder.mkdir()
    return folder


@pytest.fixture
def source(tmp_path):
    path = tmp_path / "notes.txt"
    path.write_bytes(TEXT)
    return path


def test_failing_source_leaves_the_page(pages, failing):
    """The page, and the page a symbolic link leads to, stay as they were,
    and no hidden file is left."""
    failing, error = failing
    page = pages / "page.html"
    page.write_bytes(OLD)
    page.chmod(0o640)
    (pages / "link.html").symlink_to("page.html")
    before = state(page), listing(pages)
    for destination in (page, str(page).encode(), pages / "link.html"):
        with pytest.raises(error):
            textweave.convert(failing, destination)
        assert (state(page), listing(pages)) == before, destination
    assert (pages / "link.html").is_symlink()


def test_failing_source_opens_no_fifo(tmp_path):
    """A FIFO with no reader is never opened for a source that fails: the
    open would wait for a reader that never comes (in a process of its own,
    which a time-out ends should it wait)."""
    fifo = tmp_path / "page.fifo"
    os.mkfifo(fifo)
    script = (
        "import sys, textweave\n"
        "try:\n"
        "    textweave.convert(sys.argv[1], sys.argv[2])\n"
        "except IsADirectoryError:\n"
        "    print('refused')\n"
    )
    result = subprocess.run([sys.executable, "-c", script, str(tmp_path), str(fifo)], capture_output=True,
                            text=True, timeout=120)
    assert (result.returncode, result.stdout) == (0, "refused\n"), result.stderr


@pytest.mark.parametrize("mode", [0o640, 0o604, 0o755, 0o600], ids=oct)
def test_page_replaced_whole_with_its_mode(source, pages, mode):
    """An existing page is a new file with the fragment, renamed over the
    old one (another inode), with the old one's permission mode."""
    page = pages / "page.html"
    page.write_bytes(OLD)
    page.chmod(mode)
    inode = page.stat().st_ino
    textweave.convert(source, page)
    assert page.read_bytes() == HTML
    assert stat.S_IMODE(page.stat().st_mode) == mode
    assert page.stat().st_ino != inode
    assert listing(pages) == ["page.html"]


@pytest.mark.parametrize("umask", [0o022, 0o027, 0o002])
def test_new_page_gets_0666_less_the_umask(source, pages, umask):
    old = os.umask(umask)
    try:
        textweave.convert(source, pages / "page.html")
    finally:
        os.umask(old)
    assert stat.S_IMODE((pages / "page.html").stat().st_mode) == 0o666 & ~umask
    assert listing(pages) == ["page.html"]


@pytest.mark.skipif(os.geteuid() == 0, reason="root writes a file of mode 444")
def test_read_only_page_is_refused(source, pages):
    """A page that could not be opened for writing is not replaced either."""
    page = pages / "page.html"
    page.write_bytes(OLD)
    page.chmod(0o444)
    before = state(page)
    with pytest.raises(PermissionError) as e:
        textweave.convert(source, page)
    assert e.value.filename == str(page)
    assert state(page) == before and listing(pages) == ["page.html"]


def test_longest_page_name(source, pages):
    """The hidden file's name does not grow with the page's: a page name of
    NAME_MAX bytes is written."""
    name = "p" * (os.pathconf(pages, "PC_NAME_MAX") - len(".html")) + ".html"
    textweave.convert(source, pages / name)
    (pages / name).write_bytes(OLD)
    textweave.convert(source, pages / name)
    assert (pages / name).read_bytes() == HTML
    assert listing(pages) == [name]


def test_page_in_the_working_folder(source, pages, monkeypatch):
    monkeypatch.chdir(pages)
    for name in ("page.html", b"page.html"):
        textweave.convert(source, name)
        assert (pages / "page.html").read_bytes() == HTML
    assert listing(pages) == ["page.html"]


def test_errors_name_the_page(source, tmp_path):
    """An error of the hidden file is given with the page's name."""
    folder = tmp_path / "locked"
    folder.mkdir()
    with pytest.raises(FileNotFoundError) as e:
        textweave.convert(source, folder / "no" / "page.html")
    assert e.value.filename == str(folder / "no" / "page.html")
    (folder / "file").write_bytes(b"")
    with pytest.raises(NotADirectoryError) as e:
        textweave.convert(source, folder / "file" / "page.html")
    assert e.value.filename == str(folder / "file" / "page.html")
    with pytest.raises(IsADirectoryError) as e:
        textweave.convert(source, folder)
    assert e.value.filename == str(folder)
    if os.geteuid() != 0:
        folder.chmod(0o555)
        try:
            with pytest.raises(PermissionError) as e:
                textweave.convert(source, folder / "page.html")
            assert e.value.filename == str(folder / "page.html")
        finally:
            folder.chmod(0o755)
    assert listing(folder) == ["file"]


def test_symbolic_link_is_opened(source, pages):
    """A link is written through, as the shell's > writes it: the page it
    leads to is cut and written in place, and the link stays a link; a
    link to nothing makes its page."""
    page = pages / "page.html"
    page.write_bytes(OLD)
    page.chmod(0o640)
    inode = page.stat().st_ino
    (pages / "link.html").symlink_to("page.html")
    textweave.convert(source, pages / "link.html")
    assert (page.read_bytes(), stat.S_IMODE(page.stat().st_mode), page.stat().st_ino) == (HTML, 0o640, inode)
    assert (pages / "link.html").is_symlink()
    (pages / "dangling.html").symlink_to("made.html")
    textweave.convert(source, pages / "dangling.html")
    assert (pages / "made.html").read_bytes() == HTML
    assert listing(pages) == ["dangling.html", "link.html", "made.html", "page.html"]


def test_into_itself_through_a_link(tmp_path):
    """A source reached again through a link is read whole before the link
    is opened and cut."""
    text = tmp_path / "notes.txt"
    text.write_bytes(TEXT * 1000)
    (tmp_path / "link").symlink_to("notes.txt")
    textweave.convert(text, tmp_path / "link")
    assert text.read_bytes() == textweave.to_html(TEXT * 1000)


def test_fifo(tmp_path):
    """A FIFO destination gets the whole fragment, several blocks of it,
    with a reader at its other end."""
    text = TEXT * 20000
    fifo = tmp_path / "page.fifo"
    os.mkfifo(fifo)
    got = []

    def drain():
        with open(fifo, "rb") as f:
            got.append(f.read())

    reader = threading.Thread(target=drain)
    reader.start()
    textweave.convert(io.BytesIO(text), fifo)
    reader.join()
    assert got == [textweave.to_html(text)]
    assert stat.S_ISFIFO(os.lstat(fifo).st_mode)


def test_devices(source):
    """/dev/null takes it all; /dev/stdout is the process's own output (a
    pipe here), not a file to replace."""
    textweave.convert(source, "/dev/null")
    assert stat.S_ISCHR(os.stat("/dev/null").st_mode)
    script = "import sys, textweave; textweave.convert(sys.argv[1], '/dev/stdout')"
    result = subprocess.run([sys.executable, "-c", script, str(source)], stdout=subprocess.PIPE, check=True)
    assert result.stdout == HTML


def test_write_error_through_a_link(source, pages):
    """/dev/full through a link: ENOSPC with the name given."""
    if not os.access("/dev/full", os.W_OK):
        pytest.skip("no /dev/full")
    (pages / "full.html").symlink_to("/dev/full")
    with pytest.raises(OSError) as e:
        textweave.convert(source, pages / "full.html")
    assert (e.value.errno, e.value.filename) == (errno.ENOSPC, str(pages / "full.html"))
    assert listing(pages) == ["full.html"]
