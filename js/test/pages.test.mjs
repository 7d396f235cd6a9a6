// SPDX-License-Identifier: MIT
// Tables of contents and whole pages: the case tables of tests/pages
// through toHtml({ toc }), toHtmlStream({ toc }) and toPage, strings and
// bytes, as the native program writes them; template errors and options
// that are no good, refused before anything is converted.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { describe, test } from "node:test";

import { loadPackage, nativeHtml, root } from "./support.mjs";

const textweave = await loadPackage();
const encoder = new TextEncoder();
const tables = JSON.parse(readFileSync(path.join(root, "tests", "pages", "cases.json"), "utf8"));
const bits = { character_columns: "characterColumns", safe_links: "safeLinks", heading_ids: "headingIds",
               source_lines: "sourceLines" };

const text = (value) => (Array.isArray(value) ? value.map((line) => line + "\n").join("") : value);

// The options object of a case, and the program's flags for it (null when
// the program cannot make it: a title or a source given).
function optionsOf(c) {
    const options = {};
    const flags = [];
    for (const name of c.options ?? []) {
        options[name === "toc" ? "toc" : bits[name]] = true;
        flags.push(`--${name.replaceAll("_", "-")}`);
    }
    const page = c.page;
    if (!page)
        return { options, flags };
    for (const key of ["title", "lang", "css", "source"]) {
        if (key in page)
            options[key] = page[key];
    }
    if ("template" in page)
        options.template = text(page.template);
    const native = !("title" in page) && !("source" in page);
    flags.push(...(page.lang ? [`--lang=${page.lang}`] : []), ...(page.css ?? []).map((a) => `--css=${a}`));
    return { options, flags: native ? flags : null };
}

async function streamed(input, options) {
    const output = new Blob([input]).stream().pipeThrough(textweave.toHtmlStream(options));
    return new Uint8Array(await new Response(output).arrayBuffer());
}

describe("the case tables of pages", () => {
    for (const group of ["Contents", "Pages", "Templates"]) {
        test(group, async () => {
            const scratch = mkdtempSync(path.join(tmpdir(), "textweave-pages-"));
            try {
                for (const c of tables[group]) {
                    const what = `${group}: ${c.name}`;
                    const input = text(c.input);
                    const html = text(c.html);
                    const { options, flags } = optionsOf(c);
                    const make = c.page ? textweave.toPage : textweave.toHtml;
                    assert.equal(make(input, options), html, what);
                    assert.deepEqual(make(encoder.encode(input), options), encoder.encode(html), what);
                    if (!c.page)
                        assert.deepEqual(await streamed(encoder.encode(input), options), encoder.encode(html), what);
                    if (flags) {
                        if (c.page && "template" in c.page) {
                            writeFileSync(path.join(scratch, "frame.html"), options.template);
                            flags.push(`--template=${path.join(scratch, "frame.html")}`);
                        } else if (c.page) {
                            flags.push("--page");
                        }
                        assert.deepEqual(nativeHtml(encoder.encode(input), flags), encoder.encode(html), what);
                    }
                }
            } finally {
                rmSync(scratch, { recursive: true, force: true });
            }
        });
    }

    test("TemplateErrors", () => {
        for (const c of tables.TemplateErrors) {
            const { what, line, placeholder } = c.error;
            const message = what === "no {{body}}" ? "textweave: template: no {{body}} placeholder"
                : what === "unknown placeholder"
                    ? `textweave: template, line ${line}: unknown placeholder '${placeholder}' ` +
                      "(the placeholders are {{title}}, {{body}}, {{toc}} and {{source}})"
                    : `textweave: template, line ${line}: ${what} placeholder`;
            assert.throws(() => textweave.toPage("Title\n=====\n", { template: text(c.template) }),
                          (error) => {
                              assert.deepEqual({ message: error.message, code: error.code },
                                               { message, code: "TEXTWEAVE_ERROR_TEMPLATE" }, c.name);
                              return true;
                          });
        }
    });
});

describe("toPage's options", () => {
    const refusals = [
        [{ css: "style.css" }, TypeError, 'textweave: css must be an iterable of strings, such as ["style.css"]'],
        [{ css: [1] }, TypeError, "textweave: css must hold strings, not number"],
        [{ title: 1 }, TypeError, "textweave: title must be a string, not number"],
        [{ template: encoder.encode("{{body}}") }, TypeError, "textweave: template must be a string, not object"],
        [{ lang: "en_US" }, "TEXTWEAVE_ERROR_LANG",
         'textweave: lang must be a language tag such as "en" or "pt-BR", not "en_US"'],
        [{ css: ["a.css", "a\u0007b"] }, "TEXTWEAVE_ERROR_CSS",
         'textweave: css must hold addresses, UTF-8 without control characters, not "a\\u0007b"'],
        [{ template: "{{body}}", lang: "en" }, "TEXTWEAVE_ERROR_LANG",
         "textweave: lang does nothing with template, which writes its own head"],
        [{ template: "{{body}}", css: [""] }, "TEXTWEAVE_ERROR_CSS",
         "textweave: css does nothing with template, which writes its own head"],
    ];
    test("that are no good are refused", () => {
        for (const [options, kind, message] of refusals) {
            assert.throws(() => textweave.toPage("Title\n=====\n", options), (error) => {
                if (typeof kind === "string")
                    assert.equal(error.code, kind);
                else
                    assert.ok(error instanceof kind, error);
                assert.equal(error.message, message);
                return true;
            }, JSON.stringify(options));
        }
    });

    test("are no options of toHtml", () => {
        for (const name of ["title", "css", "lang", "template", "source"]) {
            assert.throws(() => textweave.toHtml("a\n", { [name]: "x" }), (error) => error.code === "TEXTWEAVE_ERROR_OPTION");
        }
    });

    test("are read once, getters and all, with the module usable after an error", () => {
        let reads = 0;
        const options = { get title() { reads++; return "Read once"; }, css: new Set(["a.css"]) };
        assert.match(textweave.toPage("x\n", options), /<title>Read once<\/title>\n<link rel="stylesheet" href="a.css">/);
        assert.equal(reads, 1);
        assert.throws(() => textweave.toPage("x\n", { get lang() { throw new RangeError("no"); } }), RangeError);
        assert.equal(textweave.toHtml("a\n", { toc: true }), "<p>a</p>\n");
    });
});
