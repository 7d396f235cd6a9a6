# SPDX-License-Identifier: MIT
"""Tables of contents and whole pages: the case tables of tests/pages
through to_html(toc=True), to_page and convert, str and bytes, as the
program writes them; template errors as ValueError; wrong types and values
refused before anything is converted."""
import io
import json

import pytest

import textweave

from conftest import ROOT

BITS = {"character_columns", "safe_links", "heading_ids", "source_lines"}


def text(value):
    return "".join(line + "\n" for line in value) if isinstance(value, list) else value


def load(group):
    cases = json.loads((ROOT / "tests" / "pages" / "cases.json").read_text(encoding="utf-8"))[group]
    return [pytest.param(case, id=f"{group}:{case['name']}") for case in cases]


def keywords(case):
    """The keyword arguments of a case: its options, and what makes its page."""
    options = {name: True for name in case.get("options", []) if name in BITS}
    if "toc" in case.get("options", []):
        options["toc"] = True
    page = case.get("page")
    if page is not None:
        for key in ("title", "lang", "source"):
            if key in page:
                options[key] = page[key]
        if "css" in page:
            options["css"] = page["css"]
        if "template" in page:
            options["template"] = text(page["template"])
    return options


@pytest.mark.parametrize("page_case", load("Contents") + load("Pages") + load("Templates"))
def test_page_case(page_case):
    source, html = text(page_case["input"]), text(page_case["html"])
    kw = keywords(page_case)
    make = textweave.to_page if "page" in page_case else textweave.to_html
    assert make(source, **kw) == html
    assert make(source.encode(), **kw) == html.encode()
    if "page" not in page_case:
        assert textweave.to_html_many([source, source.encode()], **kw) == [html, html.encode()]
        out = io.BytesIO()
        textweave.convert(io.BytesIO(source.encode()), out, **kw)
        assert out.getvalue() == html.encode()


@pytest.mark.parametrize("page_case", load("Pages") + load("Templates"))
def test_page_as_the_program_writes_it(page_case, program, tmp_path):
    page = page_case["page"]
    if "title" in page:
        pytest.skip("the program gives no title of its own")
    flags = [f"--{name.replace('_', '-')}" for name in page_case.get("options", []) if name in BITS]
    flags += ["--toc"] if "toc" in page_case.get("options", []) else []
    flags += [f"--lang={page['lang']}"] if "lang" in page else []
    flags += [f"--css={address}" for address in page.get("css", [])]
    if "template" in page:
        (tmp_path / "frame.html").write_text(text(page["template"]), encoding="utf-8")
        flags.append(f"--template={tmp_path / 'frame.html'}")
    else:
        flags.append("--page")
    if "source" in page:
        pytest.skip("the program names the source by the file it reads")
    data = text(page_case["input"]).encode()
    expected = program(data, flags=flags)
    assert textweave.to_page(data, **keywords(page_case)) == expected


@pytest.mark.parametrize("page_case", load("TemplateErrors"))
def test_template_error(page_case):
    error = page_case["error"]
    if error["what"] == "no {{body}}":
        message = "to_page() template: no {{body}} placeholder"
    elif error["what"] == "unknown placeholder":
        message = (
            f"to_page() template, line {error['line']}: unknown placeholder '{error['placeholder']}' "
            "(the placeholders are {{title}}, {{body}}, {{toc}} and {{source}})"
        )
    else:
        message = f"to_page() template, line {error['line']}: {error['what']} placeholder"
    with pytest.raises(ValueError) as raised:
        textweave.to_page("Title\n=====\n", template=text(page_case["template"]))
    assert str(raised.value) == message


def test_contents_streamed_to_a_path_and_from_a_file(tmp_path):
    data = b"Guide\n=====\n\nUse\n---\n" * 50
    (tmp_path / "guide.txt").write_bytes(data)
    expected = textweave.to_html(data, toc=True)
    assert expected.startswith(b"<nav>\n")
    textweave.convert(tmp_path / "guide.txt", tmp_path / "guide.html", toc=True)
    assert (tmp_path / "guide.html").read_bytes() == expected
    with open(tmp_path / "guide.txt", "rb") as f:
        out = io.BytesIO()
        textweave.convert(f, out, toc=True, source_lines=True)
    assert out.getvalue() == textweave.to_html(data, toc=True, source_lines=True)


@pytest.mark.parametrize(
    "keywords, error, message",
    [
        ({"css": "style.css"}, TypeError, "to_page() css must be an iterable of str, not a single str"),
        ({"css": [b"style.css"]}, TypeError, "to_page() css must hold str, not 'bytes'"),
        ({"css": 1}, TypeError, "'int' object is not iterable"),
        ({"title": b"x"}, TypeError, "to_page() title must be str or None, not 'bytes'"),
        ({"lang": "en us"}, ValueError, "to_page() lang must be a language tag such as 'en' or 'pt-BR', not 'en us'"),
        ({"lang": "en-"}, ValueError, "to_page() lang must be a language tag such as 'en' or 'pt-BR', not 'en-'"),
        ({"css": ["a\nb"]}, ValueError,
         "to_page() css must hold addresses, UTF-8 without control characters, not 'a\\nb'"),
        ({"css": [""]}, ValueError, "to_page() css must hold addresses, UTF-8 without control characters, not ''"),
        ({"template": 1}, TypeError, "to_page() template must be str or None, not 'int'"),
        ({"template": "{{body}}", "lang": "en"}, ValueError,
         "to_page() lang does nothing with template, which writes its own head"),
        ({"template": "{{body}}", "css": [""]}, ValueError,
         "to_page() css does nothing with template, which writes its own head"),
        ({"title": "\udc80"}, UnicodeEncodeError, None),
    ],
)
def test_wrong_values_are_refused(keywords, error, message):
    with pytest.raises(error) as raised:
        textweave.to_page("Title\n=====\n", **keywords)
    if message is not None:
        assert str(raised.value) == message


def test_source_as_a_path():
    import pathlib

    page = textweave.to_page("No heading.\n", source=pathlib.PurePosixPath("docs/notes.txt"))
    assert "<title>notes.txt</title>" in page


def test_options_keywords_of_to_page():
    """Every keyword of to_html's is to_page's, and so on as the truth
    value reads them."""
    page = textweave.to_page("Title\n=====\n", heading_ids=1, source_lines="yes", title="T")
    assert '<h1 id="title" data-line="1">Title</h1>' in page
    assert "<title>T</title>" in page
