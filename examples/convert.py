#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Converts standard input to standard output with the textweave library,
loaded with ctypes (the standard library alone).

    python3 convert.py [LIBRARY] < notes.txt > notes.html

LIBRARY is the path of the shared library, or a name that the dynamic
linker finds; libtextweave.so.1 by default, as the package libtextweave1
installs it. A library that cannot be loaded is said in one line on
standard error, with the way to install it, and the exit status is 1, as
for any file that cannot be read; a command line not understood is 2.
"""
import ctypes
import sys

PROGRAM = "convert.py"
PACKAGE = "libtextweave1"


def load(library):
    """The library, its functions declared; exits with status 1 and a line
    that says what is missing when it cannot be loaded."""
    try:
        lib = ctypes.CDLL(library)
        convert, free = lib.textweave_to_html, lib.textweave_free
    except (OSError, AttributeError) as e:  # no such file, not a library, or not this one
        sys.exit(f"{PROGRAM}: cannot load the textweave library: {e}; install it with "
                 f"'sudo apt-get install {PACKAGE}', or give the path of libtextweave.so.1")
    convert.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t)]
    # A plain pointer, not c_char_p: ctypes would copy the buffer up to its
    # first NUL and lose the pointer that textweave_free needs.
    convert.restype = ctypes.c_void_p
    free.argtypes = [ctypes.c_void_p]
    free.restype = None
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
    if len(sys.argv) > 2:
        print(f"usage: {PROGRAM} [LIBRARY] < TEXT > HTML", file=sys.stderr)
        sys.exit(2)
    lib = load(sys.argv[1] if len(sys.argv) > 1 else "libtextweave.so.1")
    sys.stdout.buffer.write(to_html(lib, sys.stdin.buffer.read()))


if __name__ == "__main__":
    main()
