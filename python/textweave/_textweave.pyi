# SPDX-License-Identifier: MIT
from typing import Any, Callable, Iterable, Union, overload

from _typeshed import ReadableBuffer

__version__: str
CHARACTER_COLUMNS: int
SAFE_LINKS: int
HEADING_IDS: int
SOURCE_LINES: int
READ_WHOLE: int
OPEN_AFTER_READING: int

@overload
def to_html(text: str, /, *, character_columns: bool = ..., safe_links: bool = ..., heading_ids: bool = ..., source_lines: bool = ...) -> str: ...
@overload
def to_html(text: ReadableBuffer, /, *, character_columns: bool = ..., safe_links: bool = ..., heading_ids: bool = ..., source_lines: bool = ...) -> bytes: ...
@overload
def to_html_many(texts: Iterable[str], /, *, character_columns: bool = ..., safe_links: bool = ..., heading_ids: bool = ..., source_lines: bool = ...) -> list[str]: ...
@overload
def to_html_many(
    texts: Iterable[ReadableBuffer], /, *, character_columns: bool = ..., safe_links: bool = ..., heading_ids: bool = ..., source_lines: bool = ...
) -> list[bytes]: ...
@overload
def to_html_many(
    texts: Iterable[Union[str, ReadableBuffer]], /, *, character_columns: bool = ..., safe_links: bool = ..., heading_ids: bool = ..., source_lines: bool = ...
) -> list[Any]: ...  # each item str or bytes as its text
def convert(
    source: Union[int, ReadableBuffer],
    flags: int,
    options: int,
    destination: Union[int, Callable[[bytes], object], Callable[[], int]],
    source_name: Any,
    destination_name: Any,
    /,
) -> None: ...
