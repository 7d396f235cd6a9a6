#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Converts standard input to standard output with the textweave library,
loaded with ctypes (the standard library alone).

    python3 convert.py [LIBRARY] < notes.txt > notes.html

LIBRARY is the path of the shared library, or a name that the dynamic
linker finds; libtextweave.so.1 by default, as the package libtextweave1
installs it.
"""
import ctypes
import sys


def load(library):
    lib = ctypes.CDLL(library)
    lib.textweave_to_html.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t)]
    # A plain pointer, not c_char_p: ctypes would copy the buffer up to its
    # first NUL and lose the pointer that textweave_free needs.
    lib.textweave_to_html.restype = ctypes.c_void_p
    lib.textweave_free.argtypes = [ctypes.c_void_p]
    lib.textweave_free.restype = None
    return lib


def to_html(lib, text):
    """The HTML fragment, as bytes, for the text, bytes."""
    length = ctypes.c_size_t()
    html = lib.textweave_to_html(text, len(text), ctypes.byref(length))
    if not html:
        raise MemoryError("textweave: out of memory")
    try:
        return ctypes.string_at(html, length.value)
    finally:
        lib.textweave_free(html)


def main():
    lib = load(sys.argv[1] if len(sys.argv) > 1 else "libtextweave.so.1")
    sys.stdout.buffer.write(to_html(lib, sys.stdin.buffer.read()))


if __name__ == "__main__":
    main()
