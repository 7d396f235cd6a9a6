# SPDX-License-Identifier: MIT
from typing import Any, Callable, Iterable, Optional, Tuple, Union, final, overload

from _typeshed import ReadableBuffer, structseq

__version__: str
CHARACTER_COLUMNS: int
SAFE_LINKS: int
HEADING_IDS: int
SOURCE_LINES: int
READ_WHOLE: int
OPEN_AFTER_READING: int
WITH_CONTENTS: int

@overload
def to_html(
    text: str,
    /,
    *,
    character_columns: bool = ...,
    safe_links: bool = ...,
    heading_ids: bool = ...,
    source_lines: bool = ...,
    toc: bool = ...,
) -> str: ...
@overload
def to_html(
    text: ReadableBuffer,
    /,
    *,
    character_columns: bool = ...,
    safe_links: bool = ...,
    heading_ids: bool = ...,
    source_lines: bool = ...,
    toc: bool = ...,
) -> bytes: ...
@overload
def to_html_many(
    texts: Iterable[str],
    /,
    *,
    character_columns: bool = ...,
    safe_links: bool = ...,
    heading_ids: bool = ...,
    source_lines: bool = ...,
    toc: bool = ...,
) -> list[str]: ...
@overload
def to_html_many(
    texts: Iterable[ReadableBuffer],
    /,
    *,
    character_columns: bool = ...,
    safe_links: bool = ...,
    heading_ids: bool = ...,
    source_lines: bool = ...,
    toc: bool = ...,
) -> list[bytes]: ...
@overload
def to_html_many(
    texts: Iterable[Union[str, ReadableBuffer]],
    /,
    *,
    character_columns: bool = ...,
    safe_links: bool = ...,
    heading_ids: bool = ...,
    source_lines: bool = ...,
    toc: bool = ...,
) -> list[Any]: ...  # each item str or bytes as its text
@final
class Diagnostic(structseq[Any], tuple[int, int, str, str]):
    @property
    def line(self) -> int: ...
    @property
    def column(self) -> int: ...
    @property
    def code(self) -> str: ...
    @property
    def message(self) -> str: ...

def check(
    text: Union[str, ReadableBuffer],
    /,
    *,
    character_columns: bool = ...,
    safe_links: bool = ...,
    heading_ids: bool = ...,
    source_lines: bool = ...,
    toc: bool = ...,
) -> list[Diagnostic]: ...
def convert(
    source: Union[int, ReadableBuffer],
    flags: int,
    options: int,
    destination: Union[int, Callable[[bytes], object], Callable[[], int]],
    source_name: Any,
    destination_name: Any,
    /,
) -> None: ...
def page(
    text: Union[str, ReadableBuffer],
    options: int,
    toc: bool,
    title: Optional[str],
    source: Optional[str],
    lang: Optional[str],
    css: Tuple[str, ...],
    template: Optional[str],
    /,
) -> Any: ...
