# SPDX-License-Identifier: MIT
"""Plain text written with a few light conventions to an HTML fragment,
the same bytes as the textweave program writes.

    >>> import textweave
    >>> textweave.to_html("Title\\n=====\\n\\nSome *** bold *** text.\\n")
    '<h1>Title</h1>\\n<p>Some <strong> bold </strong> text.</p>\\n'

to_html converts a str (to a str) or bytes (to bytes) in memory, and
to_page makes a whole page of it; convert streams from a path or a binary
file to a path or a binary file. They release the interpreter's lock while
the library converts, so that threads convert at the same time. check
gives the places where a text almost follows a convention, as
Diagnostics:

    >>> [(d.line, d.column, d.code) for d in textweave.check("Title\\n====\\n")]
    [(2, 1, 'underline-length')]
"""
from __future__ import annotations

import errno
import io
import os
import stat
from contextlib import ExitStack, suppress
from typing import TYPE_CHECKING, Any, Callable, Iterable, Optional, Protocol, Tuple, Union, overload

from ._textweave import (
    CHARACTER_COLUMNS,
    HEADING_IDS,
    OPEN_AFTER_READING,
    SAFE_LINKS,
    SOURCE_LINES,
    WITH_CONTENTS,
    Diagnostic,
    __version__,
    check,
    to_html,
    to_html_many,
)
from ._textweave import convert as _convert
from ._textweave import page as _page

if TYPE_CHECKING:
    from _typeshed import ReadableBuffer

__all__ = ["to_html", "to_html_many", "to_page", "convert", "check", "Diagnostic", "__version__"]


class _Reader(Protocol):
    """A binary file to read: anything with read() giving bytes."""

    def read(self) -> ReadableBuffer: ...


class _Writer(Protocol):
    """A binary file to write: anything with write(bytes)."""

    def write(self, data: bytes, /) -> object: ...


_Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
_Source = Union[int, "ReadableBuffer"]


def _name(f: object) -> Any:
    """The file name of a file object for OSError, or None."""
    name = getattr(f, "name", None)
    return name if isinstance(name, (str, bytes)) else None


def _fileno(f: Any) -> Optional[int]:
    try:
        fd = f.fileno()
    except (AttributeError, io.UnsupportedOperation, OSError, ValueError):
        return None
    return fd if isinstance(fd, int) else None


def _open_source(source: Any, stack: ExitStack) -> Tuple[_Source, Any]:
    """What the library reads: a file descriptor standing where the source's
    reading stands, or the bytes that remain to be read from a source that
    has no descriptor; and the name for errors."""
    if isinstance(source, (str, bytes, os.PathLike)):
        fd = os.open(source, os.O_RDONLY | os.O_CLOEXEC)
        stack.callback(os.close, fd)
        return fd, os.fspath(source)
    if isinstance(source, io.TextIOBase):
        raise TypeError("convert() source must be a binary file object, not a text file (open it with 'rb')")
    if not callable(getattr(source, "read", None)):
        raise TypeError(f"convert() source must be a path or a binary file object, not {type(source).__name__!r}")
    descriptor = _fileno(source)
    if descriptor is not None:
        if isinstance(source, io.RawIOBase):
            return descriptor, _name(source)
        # A buffered file may have read ahead of where its reading stands:
        # the descriptor is set there, and the file left at its end, as if
        # it had been read through.
        seekable = getattr(source, "seekable", None)
        if seekable is not None and seekable():
            position = source.tell()
            os.lseek(descriptor, position, os.SEEK_SET)
            stack.callback(source.seek, 0, os.SEEK_END)
            return descriptor, _name(source)
    # No descriptor, or a buffered pipe whose buffer may hold what comes
    # next: read through the object. The library would hold a pipe's input
    # whole before converting it too. Only a buffer is text: an int would
    # be taken for a file descriptor.
    data = source.read()
    if isinstance(data, int) or not _is_buffer(data):
        raise TypeError(
            f"convert() source must be a binary file object: its read() gave {type(data).__name__}, "
            "not a bytes-like object"
        )
    return data, _name(source)


def _is_buffer(data: Any) -> bool:
    try:
        memoryview(data).release()
    except TypeError:
        return False
    return True


def _writer(destination: Any) -> Tuple[Callable[[bytes], object], Any]:
    """The write method of a destination file object and its name for
    errors."""
    if isinstance(destination, io.TextIOBase):
        raise TypeError("convert() destination must be a binary file object, not a text file (open it with 'wb')")
    write = getattr(destination, "write", None)
    if not callable(write):
        raise TypeError(
            f"convert() destination must be a path or a binary file object, not {type(destination).__name__!r}"
        )
    return write, _name(destination)


def _named(name: Any, function: Callable[..., object], *args: Any) -> None:
    """Calls function(*args); an OSError it raises is raised again with the
    destination's name, not the hidden file's."""
    try:
        function(*args)
    except OSError as e:
        raise OSError(e.errno, e.strerror, name) from None


def _hidden_file(folder: Any, mode: int) -> Tuple[int, Any]:
    """A new file in folder with a hidden name of its own, as short whatever
    the page's name (a name may be 255 bytes long): its descriptor and its
    path."""
    for _ in range(100):
        base = f".textweave-{os.urandom(8).hex()}.tmp"
        if isinstance(folder, bytes):
            path: Any = os.path.join(folder, os.fsencode(base))
        else:
            path = os.path.join(folder, base)
        try:
            return os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, mode), path
        except FileExistsError:
            continue
    raise FileExistsError(errno.EEXIST, "No free hidden name for the page", folder)


def _replace(
    source: _Source, source_name: Any, name: Any, status: Optional[os.stat_result], flags: int, options: int
) -> None:
    """Converts into a hidden file in the folder of name, a regular file
    (status) or none (None), then renames it over name: with the old file's
    permission mode, or 0666 less the umask for a new one. On any error the
    hidden file is removed and name is as it was."""
    if status is not None and not os.access(name, os.W_OK, effective_ids=os.access in os.supports_effective_ids):
        raise PermissionError(errno.EACCES, os.strerror(errno.EACCES), name)
    folder = os.path.dirname(name) or (b"." if isinstance(name, bytes) else ".")
    try:
        fd, hidden = _hidden_file(folder, 0o600 if status is not None else 0o666)
    except OSError as e:
        raise OSError(e.errno, e.strerror, name) from None
    try:
        try:
            if status is not None:
                _named(name, os.fchmod, fd, stat.S_IMODE(status.st_mode))
            _convert(source, flags, options, fd, source_name, name)
        except BaseException:
            with suppress(OSError):
                os.close(fd)
            raise
        _named(name, os.close, fd)  # a write error reported late, as NFS may
        _named(name, os.replace, hidden, name)
    except BaseException:
        with suppress(OSError):
            os.unlink(hidden)
        raise


def _to_path(
    source: _Source, source_name: Any, destination: _Path, flags: int, options: int, stack: ExitStack
) -> None:
    """Converts source to a destination path: a regular file or a missing
    one replaced whole (_replace); anything else (a symbolic link, a FIFO,
    a device) opened as the shell's > opens it, once source has been read
    whole, so that a source that fails opens nothing."""
    name = os.fspath(destination)
    try:
        status: Optional[os.stat_result] = os.lstat(name)
    except FileNotFoundError:
        status = None
    if status is None or stat.S_ISREG(status.st_mode):
        _replace(source, source_name, name, status, flags, options)
        return
    if stat.S_ISDIR(status.st_mode):
        raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), name)

    def open_after_reading() -> int:
        fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_NOCTTY | os.O_CLOEXEC, 0o666)
        stack.callback(os.close, fd)
        return fd

    _convert(source, flags | OPEN_AFTER_READING, options, open_after_reading, source_name, name)


def _options(character_columns: object, safe_links: object, heading_ids: object, source_lines: object) -> int:
    """The options word of the keywords, each read as a truth value."""
    return (
        (CHARACTER_COLUMNS if character_columns else 0)
        | (SAFE_LINKS if safe_links else 0)
        | (HEADING_IDS if heading_ids else 0)
        | (SOURCE_LINES if source_lines else 0)
    )


@overload
def to_page(
    text: str,
    /,
    *,
    character_columns: bool = ...,
    safe_links: bool = ...,
    heading_ids: bool = ...,
    source_lines: bool = ...,
    toc: bool = ...,
    title: Optional[str] = ...,
    css: Iterable[str] = ...,
    lang: Optional[str] = ...,
    template: Optional[str] = ...,
    source: Union[None, str, "os.PathLike[str]"] = ...,
) -> str: ...
@overload
def to_page(
    text: ReadableBuffer,
    /,
    *,
    character_columns: bool = ...,
    safe_links: bool = ...,
    heading_ids: bool = ...,
    source_lines: bool = ...,
    toc: bool = ...,
    title: Optional[str] = ...,
    css: Iterable[str] = ...,
    lang: Optional[str] = ...,
    template: Optional[str] = ...,
    source: Union[None, str, "os.PathLike[str]"] = ...,
) -> bytes: ...
def to_page(
    text: Any,
    /,
    *,
    character_columns: bool = False,
    safe_links: bool = False,
    heading_ids: bool = False,
    source_lines: bool = False,
    toc: bool = False,
    title: Optional[str] = None,
    css: Iterable[str] = (),
    lang: Optional[str] = None,
    template: Optional[str] = None,
    source: Union[None, str, "os.PathLike[str]"] = None,
) -> Any:
    """The whole page of text, as the program's --page writes it: str for a
    str, bytes for bytes or any other bytes-like object.

    The built-in frame is an HTML5 document: lang="LANG" when lang is
    given (a language tag such as "en" or "pt-BR"), the character set, the
    viewport, the title, a link to each style sheet of css (addresses, in
    order), and the fragment as the body, after its table of contents with
    toc. template replaces that frame with the text of one of your own,
    whose {{title}}, {{body}}, {{toc}} and {{source}} are filled in. The
    title is title, else the text of the first heading that has any, else
    the last name of source, else "Untitled"; source is the name of the
    text's file, for {{source}} and that title. What is given is escaped.

    Raises TypeError for a wrong type (css a single str among them),
    ValueError for a lang that is no language tag, an address with a
    control character, or a template that names an unknown placeholder or
    places the body other than once, and MemoryError.
    """
    if isinstance(css, (str, bytes)):
        raise TypeError("to_page() css must be an iterable of str, not a single str")
    if source is not None and not isinstance(source, str):
        source = os.fspath(source)
    return _page(
        text,
        _options(character_columns, safe_links, heading_ids, source_lines),
        bool(toc),
        title,
        source,
        lang,
        tuple(css),
        template,
    )


def convert(
    source: Union[_Path, _Reader],
    destination: Union[_Path, _Writer],
    *,
    character_columns: bool = False,
    safe_links: bool = False,
    heading_ids: bool = False,
    source_lines: bool = False,
    toc: bool = False,
) -> None:
    """Converts source to destination, each a path (str, bytes or
    os.PathLike) or a binary file object.

    The fragment is handed on in blocks as it is made, never whole: written
    straight to a path, or given to destination.write as bytes. A source
    with a file descriptor (a path, a file opened with 'rb') is read by the
    library from where its reading stands, a regular file in blocks in a
    few megabytes of memory whatever its size; any other source is read
    through its read(), which must give a bytes-like object, first. A file
    object is left open, a source at its end.

    A destination path that is a regular file, or none, is written whole
    into a hidden file in its folder, then renamed over it, with the old
    file's permission mode (0666 less the umask for a new file): an error
    leaves the old file as it was. Any other path (a symbolic link, a FIFO,
    a device such as /dev/stdout) is opened as the shell's > opens it, once
    the source has been read whole. destination.write may return None (it
    took all) or how many bytes it took, the rest being given again.

    Raises TypeError for a wrong type, a text file or a read() or write()
    that gives the wrong type, ValueError for a write() that took more
    bytes than it was given or fewer than none, OSError (with errno and
    filename) when the source cannot be read or the destination cannot be
    written, also when a regular file changes its length while it is
    converted or write() takes nothing, MemoryError when memory runs out,
    and whatever source.read, destination.write or an option's truth value
    raises, unchanged: the conversion then stops at once. What was written
    to a file object, or to a path that is opened, before an error stays
    written.
    """
    options = _options(character_columns, safe_links, heading_ids, source_lines)
    flags = WITH_CONTENTS if toc else 0
    path = destination if isinstance(destination, (str, bytes, os.PathLike)) else None
    if path is None:  # a wrong type before the source is touched
        write, destination_name = _writer(destination)
    with ExitStack() as stack:
        flush = getattr(source, "flush", None)
        if callable(flush) and not isinstance(source, (str, bytes, os.PathLike)):
            flush()  # a file open for reading and writing may hold written bytes
        src, source_name = _open_source(source, stack)
        if path is not None:
            _to_path(src, source_name, path, flags, options, stack)
        else:
            _convert(src, flags, options, write, source_name, destination_name)
