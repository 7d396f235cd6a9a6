// SPDX-License-Identifier: MIT
// check(): every case of the case tables gives its diagnostics, from bytes
// and from a string, and toHtml its fragment as before; the native
// program's --check tells the same places, codes and messages; a string's
// columnUtf16 places each in the string, characters past U+FFFF included;
// its options and errors as toHtml's.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";

import { caseOptions, casesDir, loadPackage, options, program, root, smallMemoryPackageDir } from "./support.mjs";

const textweave = await loadPackage();
const encoder = new TextEncoder();

function caseBytes(value, latin1) {
    const text = Array.isArray(value) ? value.map((line) => line + "\n").join("") : value;
    return latin1 ? Uint8Array.from(text, (c) => c.charCodeAt(0)) : encoder.encode(text);
}

const places = (found) => found.map((d) => `${d.line}:${d.column} ${d.code}`);

// Checks that each diagnostic of the string text names, by columnUtf16,
// the character of the string that holds the byte at its column (a rule
// that counts bytes may name one inside a character of several).
function assertPlacedInString(text, found, what) {
    const lines = text.split("\n");
    for (const d of found) {
        const line = lines[d.line - 1];
        const before = encoder.encode(line.slice(0, d.columnUtf16 - 1)).length;
        const character = String.fromCodePoint(line.codePointAt(d.columnUtf16 - 1) ?? 0x20);
        assert.ok(before <= d.column - 1 && d.column - 1 < before + encoder.encode(character).length,
                  `${what}: ${JSON.stringify(d)}`);
    }
}

function cases() {
    const all = [];
    for (const file of readdirSync(casesDir).filter((name) => name.endsWith(".json")).sort()) {
        for (const [group, entries] of Object.entries(JSON.parse(readFileSync(path.join(casesDir, file), "utf8"))))
            for (const c of entries)
                all.push({ ...c, what: `${file}: ${group}: ${c.name}` });
    }
    return all;
}

describe("the case tables", () => {
    test("each case gives its diagnostics, and its fragment as before", () => {
        const all = cases();
        assert.ok(all.some((c) => c.diagnostics?.length), "no case with diagnostics");
        for (const c of all) {
            const input = caseBytes(c.input, c.latin1);
            const options = caseOptions(c.options);
            const found = textweave.check(input, options);
            assert.deepEqual(places(found), c.diagnostics ?? [], c.what);
            assert.ok(found.every((d) => !("columnUtf16" in d)), `${c.what}: bytes have no columnUtf16`);
            if (!c.latin1) {
                const text = Buffer.from(input).toString("utf8");
                const inString = textweave.check(text, options);
                assert.deepEqual(places(inString), c.diagnostics ?? [], `${c.what}, as a string`);
                assertPlacedInString(text, inString, c.what);
                assert.deepEqual(inString.map(({ columnUtf16, ...rest }) => rest), found, c.what);
            }
            assert.deepEqual(textweave.toHtml(input, options), caseBytes(c.html, c.latin1), c.what);
        }
    });
});

// The native program's --check --warnings=json of the bytes of input.
function nativeCheck(input, flags = []) {
    const run = spawnSync(program, ["--check", "--warnings=json", ...flags], { input, maxBuffer: 1 << 28 });
    assert.ok(run.status === 0 || run.status === 3, `${program}: ${run.status}: ${run.stderr}`);
    return run.stderr.toString("utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line));
}

describe("as the native program tells them", () => {
    test("the inputs of every case as one document, with each options word", () => {
        const byOptions = new Map();
        let toldInAll = 0;
        for (const c of cases()) {
            const key = JSON.stringify([...(c.options ?? [])].sort());
            if (!byOptions.has(key))
                byOptions.set(key, []);
            byOptions.get(key).push(caseBytes(c.input, c.latin1));
        }
        for (const [key, inputs] of byOptions) {
            const names = JSON.parse(key);
            const document = Buffer.concat(inputs.flatMap((bytes) => [bytes, Buffer.from("\n\n")]));
            // Each bit's flag as the list writes it ("--columns=characters").
            const flags = names.map((name) => options.find((o) => o.name === name).program.split(", ").at(-1));
            const told = nativeCheck(document, flags).map(({ line, column, code, message }) =>
                ({ line, column, code, message }));
            toldInAll += told.length;
            assert.deepEqual(textweave.check(new Uint8Array(document), caseOptions(names)), told, key);
        }
        assert.ok(toldInAll > 100, `${toldInAll} diagnostics in all`);
    });

    test("the sample document has none", () => {
        const sample = readFileSync(path.join(root, "examples/sample.txt"));
        assert.deepEqual(textweave.check(sample), []);
        assert.deepEqual(nativeCheck(sample), []);
    });
});

describe("columns", () => {
    test("in bytes, and in the string's units", () => {
        // é is two bytes and one unit, 😀 four bytes and two units.
        const text = "Intro.\n\né 😀 **bold**\n";
        const [d] = textweave.check(text);
        assert.deepEqual(d, {
            line: 3, column: 9, columnUtf16: 6, code: "markup-not-a-word",
            message: "'**bold**' is Markdown's strong text: here it is written '*** bold ***'",
        });
        const lineStart = text.indexOf("é");
        assert.equal(text.slice(lineStart + d.columnUtf16 - 1).startsWith("**bold**"), true);
        assert.deepEqual(textweave.check(encoder.encode(text)), [{ line: 3, column: 9, code: d.code, message: d.message }]);
    });

    test("a carriage return is part of its line", () => {
        assert.deepEqual(places(textweave.check("a\rb **bold** c\r\n")), ["1:5 markup-not-a-word"]);
        assert.equal(textweave.check("a\rb **bold** c\r\n")[0].columnUtf16, 5);
    });

    test("a column inside a character names that character", () => {
        // The rule counts bytes: the second byte of é lies under the
        // separator's gap, at column 5; é is the string's unit 4.
        const text = "Name     City\n----     ----\nJosé     Köln\n";
        const [d] = textweave.check(text);
        assert.deepEqual([d.line, d.column, d.columnUtf16, d.code], [3, 5, 4, "separator-rejected"]);
    });

    test("many diagnostics over many lines", () => {
        const block = "x 😀\n\nTitle\n====\n\n-item\n\n";
        const text = block.repeat(2000);
        const found = textweave.check(text);
        assert.equal(found.length, 4000);
        assertPlacedInString(text, found, "repeated");
        assert.equal(found.at(-1).line, 2000 * 7 - 1);
    });
});

describe("options and errors", () => {
    test("options change what is found, as they change the conversion", () => {
        assert.deepEqual(places(textweave.check("Café crème\n==========\n")), ["2:1 underline-length"]);
        assert.deepEqual(textweave.check("Café crème\n==========\n", { characterColumns: true }), []);
        assert.deepEqual(places(textweave.check(new Uint8Array([0x61, 0xff, 0x0a]), { characterColumns: true })),
                         ["1:2 invalid-utf-8"]);
    });

    test("as toHtml's", () => {
        assert.throws(() => textweave.check("x", { bold: true }), { message: "Unknown option: bold",
                                                                    code: "TEXTWEAVE_ERROR_OPTION" });
        assert.throws(() => textweave.check("x", new Map()), TypeError);
        for (const text of [undefined, null, 42, {}, [104, 105]])
            assert.throws(() => textweave.check(text), TypeError, String(text));
        assert.deepEqual(textweave.check(""), []);
        assert.deepEqual(textweave.check(new Uint8Array(0)), []);
    });

    test("memory that runs out is an error, and the next check works", async () => {
        const small = await loadPackage(smallMemoryPackageDir);
        const text = encoder.encode(" -item\n".repeat(5 << 20));
        for (let attempt = 0; attempt < 3; attempt++) {
            assert.throws(() => small.check(text), { message: "Out of memory", code: "TEXTWEAVE_ERROR_MEMORY" });
            assert.deepEqual(places(small.check("Title\n====\n")), ["2:1 underline-length"]);
        }
    });
});
