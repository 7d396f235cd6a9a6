# SPDX-License-Identifier: MIT
"""What the tests of the package share: the source tree, the program and
the tools of a build to compare with, the case tables, and the list of
options that every surface is held to (common/options.tsv).

The tests exercise the package as it is installed (a wheel in a scratch
environment), never the source folder beside them. The program that they
compare with is TEXTWEAVE_BUILD/textweave, TEXTWEAVE_BUILD being a CMake
build of the project (build/release by default); tests that need it skip
when it is missing, unless TEXTWEAVE_BUILD is set, when its absence fails
them.
"""
import json
import os
import re
import subprocess
from pathlib import Path
from typing import NamedTuple, Optional

import pytest

import textweave

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("TEXTWEAVE_BUILD", ROOT / "build" / "release"))


def pytest_report_header(config):
    return f"textweave {textweave.__version__} from {Path(textweave.__file__).parent}; build {BUILD}"


def pytest_configure(config):
    source = ROOT / "python" / "textweave"
    if Path(textweave.__file__).resolve().parent == source.resolve():
        raise pytest.UsageError(f"textweave was imported from the source folder {source}: test the installed package")


def build_tool(relative):
    """A program of the build, or a skip (a failure when TEXTWEAVE_BUILD
    is set) when it is missing."""
    path = BUILD / relative
    if not path.is_file():
        message = f"{path} is missing: build the project (cmake --workflow --preset release)"
        if "TEXTWEAVE_BUILD" in os.environ:
            pytest.fail(message)
        pytest.skip(message)
    return path


class Option(NamedTuple):
    """A line of common/options.tsv; None for a field of "-"."""

    name: str
    bit: Optional[int]
    kind: str
    program: Optional[str]
    off: Optional[str]
    python: Optional[str]
    javascript: Optional[str]
    help: str


def load_options():
    """The lines of common/options.tsv, in order: fields separated by runs
    of tabs, "#" lines and blank ones left out."""
    options = []
    path = ROOT / "common" / "options.tsv"
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line or line.startswith("#"):
            continue
        fields = [None if field == "-" else field for field in re.split(r"\t+", line)]
        if len(fields) != 8:
            raise ValueError(f"{path}:{number}: {len(fields)} fields, not 8")
        fields[1] = None if fields[1] is None else int(fields[1])
        options.append(Option(*fields))
    return options


OPTIONS = load_options()


def long_flag(field):
    """The long form of a flag as the list writes it: "-d, --output-dir=DIR"
    gives "--output-dir=DIR"."""
    return field.split(", ")[-1]


# The program's flag for each keyword that is a bit of the options word.
PROGRAM_FLAGS = {o.python: long_flag(o.program) for o in OPTIONS if o.bit is not None}


@pytest.fixture(scope="session")
def program():
    """A function giving the program's output for input bytes, with the
    options given as keyword arguments, one flag of the program's (flag=)
    as common/options.tsv writes it, and more (flags=) as a command line
    gives them."""
    path = build_tool("textweave")

    def run(data, flag=None, flags=(), **options):
        arguments = [PROGRAM_FLAGS[name] for name, on in options.items() if on]
        if flag is not None:  # a flag of the program's as the list writes it
            arguments.append(long_flag(flag))
        arguments += flags  # as the command line gives them
        return subprocess.run([str(path), *arguments], input=data, stdout=subprocess.PIPE, check=True).stdout

    return run


@pytest.fixture(scope="session")
def gen_corpus():
    return build_tool(Path("bench") / "gen_corpus")


def _text(value, latin1):
    """A case's input or html as bytes: a string, or lines each ended by a
    newline; UTF-8, or one byte a character with latin1."""
    if isinstance(value, list):
        value = "".join(line + "\n" for line in value)
    return value.encode("latin-1" if latin1 else "utf-8")


class Case(NamedTuple):
    input: bytes
    html: bytes
    options: dict  # keyword arguments
    diagnostics: list  # what check() gives, each "LINE:COLUMN CODE"


def case_keywords(names):
    """The keyword arguments of the options that a case names, as
    common/options.tsv gives them: each must be a bit of the options word."""
    keywords = {}
    for name in names:
        option = next((o for o in OPTIONS if o.name == name), None)
        if option is None or option.bit is None or option.python is None:
            raise ValueError(f"a case names {name!r}, which is no bit of the options word in common/options.tsv")
        keywords[option.python] = True
    return keywords


def load_cases():
    """Every case of tests/cases/*.json, with its options as keyword
    arguments."""
    cases = []
    for path in sorted((ROOT / "tests" / "cases").glob("*.json")):
        with open(path, encoding="utf-8") as f:
            groups = json.load(f)
        for group, entries in groups.items():
            for case in entries:
                latin1 = case.get("latin1", False)
                options = case_keywords(case.get("options", []))
                cases.append(
                    pytest.param(
                        Case(_text(case["input"], latin1), _text(case["html"], latin1), options,
                             case.get("diagnostics", [])),
                        id=f"{path.stem}:{group}:{case['name']}",
                    )
                )
    return cases


def pytest_generate_tests(metafunc):
    """A test that takes `case` runs once for each case of the tables; it
    is skipped while there are none."""
    if "case" in metafunc.fixturenames:
        metafunc.parametrize("case", load_cases())
