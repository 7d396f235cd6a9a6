# SPDX-License-Identifier: MIT
from typing import Any, Callable, Union, overload

from _typeshed import ReadableBuffer as Buffer

__version__: str
CHARACTER_COLUMNS: int
SAFE_LINKS: int
READ_WHOLE: int

@overload
def to_html(text: str, /, *, character_columns: bool = ..., safe_links: bool = ...) -> str: ...
@overload
def to_html(text: Buffer, /, *, character_columns: bool = ..., safe_links: bool = ...) -> bytes: ...
def convert(
    source: Union[int, Buffer],
    flags: int,
    options: int,
    destination: Union[int, Callable[[bytes], Any]],
    source_name: Any,
    destination_name: Any,
    /,
) -> None: ...
