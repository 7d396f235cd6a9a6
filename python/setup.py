# SPDX-License-Identifier: MIT
"""Builds textweave._textweave, a CPython extension in C over the project's
C interface, with the library itself linked in statically.

The library is built by the project's own CMake build, with its release
preset (C++20, -O3 and link-time optimisation, hidden visibility, Debian's
hardening), as the static archive that the program links, and so is
pages/, the tables of contents and pages that the program makes too; so
their sources and flags are written in one place, CMakeLists.txt. The extension links that
archive and the C++ runtime of the system (libstdc++, which every Debian
system has), and exports nothing but its initialisation function, so that a
shared libtextweave loaded in the same process is never mixed with it.

It needs the source tree around this folder, CMake, Ninja and a C++20
compiler; the version is the project's, read from CMakeLists.txt.
"""
import os
import re
import subprocess
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent


def project_version():
    try:
        text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    except FileNotFoundError:
        raise SystemExit(f"textweave: no CMakeLists.txt in {ROOT}: build the package from the textweave source tree")
    found = re.search(r"project\(\s*textweave\s+VERSION\s+([0-9]+\.[0-9]+\.[0-9]+)", text)
    if not found:
        raise SystemExit(f"textweave: no project version in {ROOT / 'CMakeLists.txt'}")
    return found.group(1)


def jobs(parallel):
    """Compile jobs for CMake: build_ext's --parallel, else CMake's own
    variable, else the cores up to 6."""
    if parallel:
        return str(parallel)
    return os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(os.cpu_count() or 1, 6))


class build_with_library(build_ext):
    """build_ext that first builds the static library with CMake."""

    def build_extension(self, ext):
        library = Path(self.build_temp).resolve() / "library"
        configure = ["cmake", "--preset", "release", "-B", str(library),
                     "-DTEXTWEAVE_TESTS=OFF", "-DTEXTWEAVE_BENCH=OFF", "-DTEXTWEAVE_FUZZ=OFF"]
        build = ["cmake", "--build", str(library), "--target", "textweave_static", "textweave_pages",
                 "-j", jobs(self.parallel)]
        for command in (configure, build):
            print(" ".join(command))
            subprocess.run(command, cwd=ROOT, check=True)
        archives = []
        for name in ("libtextweave_pages.a", "libtextweave.a"):  # pages/ first: it calls the library
            found = list(library.rglob(name))
            if len(found) != 1:
                raise SystemExit(f"textweave: expected one {name} in {library}, found {found}")
            archives += found
        # common/ holds the write loop and the gatherer that the program
        # and the library's textweave_to_html use too; pages/ the tables of
        # contents and the pages that the program makes.
        ext.include_dirs = [str(ROOT / "include"), str(library / "include"), str(ROOT / "common"),
                            str(ROOT / "pages")] + ext.include_dirs
        ext.depends = ext.depends + [str(ROOT / "common" / "sinks.h"), str(ROOT / "pages" / "pages.h")]
        ext.extra_objects = [str(a) for a in archives] + ext.extra_objects
        ext.depends = ext.depends + [str(a) for a in archives]
        super().build_extension(ext)


extension = Extension(
    "textweave._textweave",
    sources=["textweave/_textweave.c"],
    depends=["_textweave.map", "textweave/utf8.h"],
    # Linked by the C++ compiler, for the library's runtime.
    language="c++",
    extra_compile_args=["-O3", "-fvisibility=hidden", "-D_FORTIFY_SOURCE=2", "-Wextra", "-Wno-unused-parameter"],
    # The archive's objects carry the optimiser's code too: linked with
    # -flto they are optimised together as in the program.
    extra_link_args=[
        "-O3",
        "-flto=auto",
        f"-Wl,--version-script={HERE / '_textweave.map'}",
        "-Wl,-z,relro",
        "-Wl,-z,now",
    ],
)

setup(
    version=project_version(),
    # The build goes beside the project's other builds, out of the source
    # tree that the Debian source package is made of.
    options={"build": {"build_base": str(ROOT / "build" / "python")}},
    packages=["textweave"],
    package_data={"textweave": ["py.typed", "*.pyi"]},
    exclude_package_data={"textweave": ["*.c", "*.h"]},
    ext_modules=[extension],
    cmdclass={"build_ext": build_with_library},
)
