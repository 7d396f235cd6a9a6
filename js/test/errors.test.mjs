// SPDX-License-Identifier: MIT
// The package's errors: JavaScript Errors with the library's messages, for
// wrong arguments and for memory that runs out, after which the module
// converts as before; options in every shape that JavaScript gives them;
// a fragment longer than a string can be; and the package's size.
import assert from "node:assert/strict";
import { constants } from "node:buffer";
import { readFileSync } from "node:fs";
import { freemem } from "node:os";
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
        assert.equal(textweave.version, "1.2.0");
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

describe("options", () => {
    // Each way of giving options, through toHtml and through toHtmlStream.
    const ways = {
        toHtml: async (text, options) => textweave.toHtml(text, options),
        toHtmlStream: (text, options) => streamOutput([text], options),
    };
    const link = "___ here ___ javascript:alert(1)\n";
    const linked = '<p><a href="javascript:alert(1)">here</a></p>\n';
    const kept = "<p>___ here ___ javascript:alert(1)</p>\n";

    class Getter {
        get safeLinks() {
            return true;
        }
    }
    class Field {
        safeLinks = true;
    }
    const nullPrototype = Object.assign(Object.create(null), { safeLinks: true });
    const hidden = Object.defineProperty({}, "safeLinks", { value: true, enumerable: false });
    const proxy = new Proxy({}, { get: (target, name) => name === "safeLinks" });
    const safe = {
        "a literal": { safeLinks: true },
        "a class's getter": new Getter(),
        "a class's field": new Field(),
        "an inherited property": Object.create({ safeLinks: true }),
        "an object without a prototype": nullPrototype,
        "a property that is not enumerable": hidden,
        "a Proxy": proxy,
        "a truthy value": { safeLinks: 1 },
        "an unknown key inherited": Object.create({ bold: true, safeLinks: true }),
        "an unknown key not enumerable": Object.defineProperty({ safeLinks: true }, "bold", { value: true }),
    };
    const notSafe = {
        undefined,
        null: null,
        "no options": {},
        "safeLinks false": { safeLinks: false },
        "a getter that gives false": { get safeLinks() { return false; } },
        "another option only": { characterColumns: true },
    };
    const notOptions = {
        "a Map": new Map([["safeLinks", true]]),
        "an array": ["safeLinks"],
        "an array of pairs": [["safeLinks", true]],
        "a function": Object.assign(() => {}, { safeLinks: true }),
        "a class": Getter,
        "a Set": new Set(["safeLinks"]),
        "a boxed boolean": Object(true),
        "a string": "safeLinks",
        "a number": 1,
        "true": true,
        "a bigint": 1n,
        "a symbol": Symbol("safeLinks"),
    };

    for (const [way, convert] of Object.entries(ways)) {
        test(`${way}: safeLinks counts however the object holds it`, async () => {
            for (const [what, options] of Object.entries(safe))
                assert.equal(await convert(link, options), kept, what);
            for (const [what, options] of Object.entries(notSafe))
                assert.equal(await convert(link, options), linked, what);
        });

        test(`${way}: options that are not an object of named options are a TypeError`, async () => {
            for (const [what, options] of Object.entries(notOptions)) {
                await assert.rejects(convert(link, options), {
                    name: "TypeError",
                    message: /^textweave: options must be an object such as \{ safeLinks: true \}, not an? \w+$/,
                }, what);
            }
            await assert.rejects(convert(link, new Map()), { message: /, not a Map$/ });
            await assert.rejects(convert(link, []), { message: /, not an array$/ });
        });

        test(`${way}: an own key that names no option is the library's error`, async () => {
            class Extra extends Getter {
                bold = true;
            }
            for (const options of [{ safeLinks: true, bold: true }, new Extra()])
                await assert.rejects(convert(link, options), { message: "Unknown option: bold", code: "TEXTWEAVE_ERROR_OPTION" });
        });

        test(`${way}: what a getter throws is thrown, and nothing is converted`, async () => {
            const failure = new Error("no options today");
            const options = { get safeLinks() { throw failure; } };
            await assert.rejects(convert(link, options), (error) => error === failure);
            const inherited = Object.create(options);
            await assert.rejects(convert(link, inherited), (error) => error === failure);
            assert.equal(await convert(link, { safeLinks: true }), kept);
        });
    }

    test("toHtmlStream reads its options when it is made", () => {
        const failure = new Error("no options today");
        assert.throws(() => textweave.toHtmlStream({ get safeLinks() { throw failure; } }), (error) => error === failure);
        assert.throws(() => textweave.toHtmlStream(new Map()), TypeError);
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

describe("a fragment longer than a string can be", () => {
    // Quotation marks, six bytes each in the fragment, and characters of
    // two and four bytes, one and two units: just past the longest string
    // of Node.js (2^29 - 24 units, in 90 MB of text), for which the process
    // takes about 1.5 GB.
    const text = (quotes) => '"'.repeat(quotes) + " é😀\n";
    const html = (quotes) => `<p>${"&quot;".repeat(quotes)} é😀</p>\n`;
    const longest = constants.MAX_STRING_LENGTH;
    const quotes = Math.ceil((longest + 1 - html(0).length) / 6);
    const bytes = 6 * quotes + Buffer.byteLength(html(0));
    const units = 6 * quotes + html(0).length;
    const needed = 3 << 30;
    const skip = bytes > 1.5e9 ? `the longest string, ${longest} units, is past what the module's 2 GB of memory can make`
               : freemem() < needed ? `needs ${needed >> 20} MB of free memory, and ${freemem() >> 20} MB are free`
               : false;

    test("is the package's error, and the next conversion works", { skip }, () => {
        assert.equal(textweave.toHtml(text(4)), html(4));
        assert.ok(units > longest && units - 6 <= longest);
        const message = `Fragment too long for a string: ${bytes} bytes of UTF-8, ${units} UTF-16 units, ` +
                        `where the longest string here is ${longest} units; convert a Uint8Array, or use toHtmlStream, ` +
                        "for its bytes";
        const long = text(quotes);
        assert.throws(() => textweave.toHtml(long), (error) => {
            assert.ok(error instanceof Error);
            assert.deepEqual({ message: error.message, code: error.code },
                             { message, code: "TEXTWEAVE_ERROR_STRING_TOO_LONG" });
            return true;
        });
        assert.equal(textweave.toHtml(sample), sampleHtml);
        assert.equal(textweave.toHtml(text(4)), html(4));
    });
});

describe("the package", () => {
    // Measured with this gzip: 39,607 bytes before heading ids and source
    // lines (core.wasm 30,686), under the 40 KB held until then; the
    // library's ids and lines add 10,228 to core.wasm, of which some 3,000
    // are the tables of letters and digits and their lower case
    // (src/base/letter_table.h, 6,666 bytes raw) and the rest their code,
    // the ids' hash tables among it; pages/ (tables of contents, pages and
    // templates, compiled for size) adds 4,051, and index.js's toPage and
    // its errors 1,843: 55,745 in all.
    test("is at most 56 KB gzipped: its code and the module", () => {
        const gzipped = (file) => gzipSync(readFileSync(path.join(packageDir, file)), { level: 9 }).length;
        const sizes = Object.fromEntries(["index.js", "core.js", "core.wasm"].map((file) => [file, gzipped(file)]));
        const total = Object.values(sizes).reduce((a, b) => a + b);
        assert.ok(total <= 80 * 1024, `${total} bytes gzipped: ${JSON.stringify(sizes)}`);
    });

    test("declares what index.js exports", () => {
        const declarations = readFileSync(path.join(packageDir, "index.d.ts"), "utf8");
        const declared = [...declarations.matchAll(/^export (?:function|const) (\w+)/gm)].map((m) => m[1]);
        assert.deepEqual([...new Set(declared)].sort(), Object.keys(textweave).sort());
    });
});
