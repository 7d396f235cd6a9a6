// SPDX-License-Identifier: MIT
// The package's errors: JavaScript Errors with the library's messages, for
// wrong arguments and for memory that runs out, after which the module
// converts as before; and its size.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";
import { gzipSync } from "node:zlib";

import { loadPackage, packageDir, smallMemoryPackageDir } from "./support.mjs";

const textweave = await loadPackage();
// The same code over a module whose memory stops at 64 MB.
const small = await loadPackage(smallMemoryPackageDir);

const sample = "Title\n=====\n\n- one\n\n- two\n\nText.\n\n    a quote\n";
const sampleHtml = "<h1>Title</h1>\n<ul>\n<li>\none</li>\n<li>\ntwo</li>\n</ul>\n<p>Text.</p>\n<blockquote>\na quote</blockquote>\n";

async function streamOutput(chunks, options) {
    const output = new Blob(chunks).stream().pipeThrough(textweave.toHtmlStream(options));
    return new Response(output).text();
}

describe("arguments", () => {
    test("an unknown option is the library's error, with its name", () => {
        assert.throws(() => textweave.toHtml("x", { characterColumn: true }),
                      { message: "Unknown option: characterColumn", code: "TEXTWEAVE_ERROR_OPTION" });
        assert.throws(() => textweave.toHtmlStream({ bold: false }), { code: "TEXTWEAVE_ERROR_OPTION" });
    });

    test("text of another type is a TypeError", () => {
        for (const text of [undefined, null, 42, {}, new ArrayBuffer(4), [104, 105], new Uint16Array(2)])
            assert.throws(() => textweave.toHtml(text), TypeError, String(text));
        assert.throws(() => textweave.toHtml("x", "safeLinks"), TypeError);
    });

    test("a chunk of another type errors the stream", async () => {
        const input = new ReadableStream({
            start(controller) {
                controller.enqueue("text");
                controller.enqueue(42);
                controller.close();
            },
        });
        await assert.rejects(new Response(input.pipeThrough(textweave.toHtmlStream())).text(), TypeError);
    });

    test("options that are known, on and off, and empty texts", () => {
        for (const options of [undefined, null, {}, { characterColumns: false, safeLinks: false },
                               { characterColumns: true, safeLinks: true }])
            assert.equal(textweave.toHtml(sample, options), sampleHtml, JSON.stringify(options));
        assert.equal(textweave.toHtml(""), "");
        assert.deepEqual(textweave.toHtml(new Uint8Array(0)), new Uint8Array(0));
        assert.equal(textweave.version, "1.1.0");
    });

    test("a string's characters of every width, a lone surrogate, a NUL byte and a byte-order mark", () => {
        assert.equal(textweave.toHtml("é 漢 😀 \ud800 a\0b\nc"), "<p>é 漢 😀 \ufffd a c</p>\n");
        assert.equal(textweave.toHtml("\ufeffx"), "<p>\ufeffx</p>\n");
        const long = "é漢😀".repeat(3000);  // longer than the first guess at its UTF-8 length
        assert.equal(textweave.toHtml(long), `<p>${long}</p>\n`);
    });

    test("a stream of strings and bytes mixed", async () => {
        const bytes = new TextEncoder().encode("- one\n\n- tw");
        assert.equal(await streamOutput(["Title\n=====\n\n", bytes, "o\n\nText.\n\n    a quote\n"]), sampleHtml);
        assert.equal(await streamOutput([]), "");
    });
});

describe("memory that runs out", () => {
    // Each way of running out: the text does not fit in memory; the
    // conversion's own memory runs out (every line indented, so that the
    // document is held whole, at about twice its size); the fragment does
    // not fit (six bytes for each quotation mark).
    const ways = {
        "the text": () => new Uint8Array(80 << 20).fill(0x61),
        "the conversion": () => new TextEncoder().encode(" word\n".repeat(5 << 20)),
        "the fragment": () => new Uint8Array(12 << 20).fill(0x22),
    };
    for (const [what, make] of Object.entries(ways)) {
        test(`in ${what} is an error, and the next conversion works`, async () => {
            const text = make();
            for (let attempt = 0; attempt < 3; attempt++) {
                assert.throws(() => small.toHtml(text), { message: "Out of memory", code: "TEXTWEAVE_ERROR_MEMORY" });
                assert.equal(small.toHtml(sample), sampleHtml);
            }
            const stream = new Blob([text]).stream().pipeThrough(small.toHtmlStream());
            await assert.rejects(new Response(stream).arrayBuffer(), { code: "TEXTWEAVE_ERROR_MEMORY" });
            assert.equal(small.toHtml(sample), sampleHtml);
        });
    }

    test("of a string whose UTF-8 does not fit", () => {
        assert.throws(() => small.toHtml("é".repeat(40 << 20)), { code: "TEXTWEAVE_ERROR_MEMORY" });
        assert.equal(small.toHtml(sample), sampleHtml);
    });
});

describe("the package", () => {
    test("is at most 40 KB gzipped: its code and the module", () => {
        const gzipped = (file) => gzipSync(readFileSync(path.join(packageDir, file)), { level: 9 }).length;
        const sizes = Object.fromEntries(["index.js", "core.js", "core.wasm"].map((file) => [file, gzipped(file)]));
        const total = Object.values(sizes).reduce((a, b) => a + b);
        assert.ok(total <= 40 * 1024, `${total} bytes gzipped: ${JSON.stringify(sizes)}`);
    });

    test("declares what index.js exports", () => {
        const declarations = readFileSync(path.join(packageDir, "index.d.ts"), "utf8");
        const declared = [...declarations.matchAll(/^export (?:function|const) (\w+)/gm)].map((m) => m[1]);
        assert.deepEqual([...new Set(declared)].sort(), Object.keys(textweave).sort());
    });
});
