// SPDX-License-Identifier: MIT
// The package converts as the native program does, byte for byte: every
// case of the case tables, the benchmark's corpora and its many documents,
// random documents and random bytes; through toHtml with strings and bytes,
// and through toHtmlStream in chunks of every size.
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { describe, test } from "node:test";

import {
    caseOptions, casesDir, corpus, firstDifference, genCorpusDocuments, loadPackage, nativeHtml, nativeHtmlOfMany,
    randomBytes, randomDocument, Random, root,
} from "./support.mjs";

const textweave = await loadPackage();
const encoder = new TextEncoder();

function assertSameBytes(got, want, what) {
    const difference = firstDifference(got, want);
    assert.equal(difference, null, `${what}: ${difference}`);
}

// A case's text as bytes: UTF-8, or one byte per character with latin1.
function caseBytes(value, latin1) {
    const text = Array.isArray(value) ? value.map((line) => line + "\n").join("") : value;
    return latin1 ? Uint8Array.from(text, (c) => c.charCodeAt(0)) : encoder.encode(text);
}

function caseFiles() {
    try {
        return readdirSync(casesDir).filter((name) => name.endsWith(".json")).sort();
    } catch {
        return [];
    }
}

// The fragment of toHtmlStream for bytes cut into chunks of size bytes.
async function streamed(bytes, size, options) {
    const chunks = [];
    for (let at = 0; at < bytes.length; at += size)
        chunks.push(bytes.subarray(at, at + size));
    const output = new Blob(chunks).stream().pipeThrough(textweave.toHtmlStream(options));
    return new Uint8Array(await new Response(output).arrayBuffer());
}

describe("the case tables", () => {
    const files = caseFiles();
    test("are there", () => assert.ok(files.length > 0, `no case tables in ${casesDir}`));
    for (const file of files) {
        const groups = JSON.parse(readFileSync(path.join(casesDir, file), "utf8"));
        test(file, () => {
            for (const [group, cases] of Object.entries(groups)) {
                for (const c of cases) {
                    const what = `${file}: ${group}: ${c.name}`;
                    const input = caseBytes(c.input, c.latin1);
                    const want = caseBytes(c.html, c.latin1);
                    const options = caseOptions(c.options);
                    assertSameBytes(textweave.toHtml(input, options), want, what);
                    if (!c.latin1)
                        assert.equal(textweave.toHtml(Buffer.from(input).toString("utf8"), options),
                                     Buffer.from(want).toString("utf8"), `${what}, as a string`);
                }
            }
        });
    }
});

describe("as the native program", () => {
    test("the sample document", async () => {
        const input = readFileSync(path.join(root, "examples/sample.txt"));
        const want = nativeHtml(input);
        assertSameBytes(textweave.toHtml(input), want, "examples/sample.txt");
        assert.equal(textweave.toHtml(input.toString("utf8")), Buffer.from(want).toString("utf8"));
        for (const size of [1, 7, 4096])
            assertSameBytes(await streamed(input, size), want, `examples/sample.txt in chunks of ${size}`);
    });

    for (const kind of ["mixed", "prose", "tables"]) {
        test(`the 16 MB ${kind} corpus, whole and in 64 KB chunks`, async () => {
            const input = corpus(kind, 16);
            const want = nativeHtml(input);
            assertSameBytes(textweave.toHtml(input), want, `${kind} corpus`);
            assertSameBytes(await streamed(input, 65536), want, `${kind} corpus in chunks`);
            const text = Buffer.from(input).toString("utf8");
            assert.ok(textweave.toHtml(text) === Buffer.from(want).toString("utf8"), `${kind} corpus as a string`);
        });
    }

    test("the benchmark's 1,000 documents", () => {
        const dir = mkdtempSync(path.join(tmpdir(), "textweave-documents-"));
        try {
            genCorpusDocuments(1000, dir);
            const names = readdirSync(dir).sort();
            const inputs = names.map((name) => readFileSync(path.join(dir, name)));
            const wants = nativeHtmlOfMany(inputs);
            inputs.forEach((input, i) => assertSameBytes(textweave.toHtml(input), wants[i], names[i]));
        } finally {
            rmSync(dir, { recursive: true, force: true });
        }
    });

    test("random documents, as strings and in chunks", async () => {
        const r = new Random(25);
        const texts = Array.from({ length: 1000 }, () => randomDocument(r));
        const inputs = texts.map((text) => encoder.encode(text));
        const wants = nativeHtmlOfMany(inputs);
        for (const [i, text] of texts.entries()) {
            const what = `random document ${i}: ${JSON.stringify(text)}`;
            assert.equal(textweave.toHtml(text), Buffer.from(wants[i]).toString("utf8"), what);
            if (i % 10 === 0)
                assertSameBytes(await streamed(inputs[i], 1 + r.below(64)), wants[i], `${what} in chunks`);
        }
    });

    // A string's fragment is made of one-byte units while its characters
    // are below U+0100 and of 16-bit units from the first that is not, with
    // runs of ASCII taken 16 bytes at a time: characters of every width, at
    // every place in a block and after long runs of each kind.
    test("strings of characters of every width", () => {
        const decoder = new TextDecoder("utf-8", { ignoreBOM: true });
        const pieces = ["a", "&", "é", "ÿ", "\u0080", "Ō", "€", "\uFFFD", "\uFEFF", "😀", "\u{10FFFF}"];
        const texts = ["", "x".repeat(40) + "é".repeat(40)];
        for (const piece of pieces) {
            for (let at = 0; at < 18; at++)
                texts.push("x".repeat(at) + piece + " *** word *** " + "y".repeat(33) + "\n");
            texts.push("é".repeat(50) + piece + "z".repeat(50) + "\n\n" + piece.repeat(40) + "\n");
        }
        const inputs = texts.map((text) => encoder.encode(text));
        const wants = nativeHtmlOfMany(inputs);
        texts.forEach((text, i) => assert.equal(textweave.toHtml(text), decoder.decode(wants[i]), JSON.stringify(text)));
    });

    // A string cut between the halves of a surrogate pair is one text: the
    // pair is one character, as toHtml reads the whole string.
    test("strings in chunks cut at every unit", async () => {
        const text = "😀 ***\u{10FFFF} x 😀*** é€\n\n    漢字 😀\n";
        const want = textweave.toHtml(text);
        const stream = async (chunks) => {
            const input = new ReadableStream({
                start(controller) {
                    chunks.forEach((chunk) => controller.enqueue(chunk));
                    controller.close();
                },
            });
            return new Response(input.pipeThrough(textweave.toHtmlStream())).text();
        };
        for (let at = 0; at <= text.length; at++)
            assert.equal(await stream([text.slice(0, at), text.slice(at)]), want, `cut at unit ${at}`);
        assert.equal(await stream(Array.from(text.split(""))), want, "a unit a chunk");
        assert.equal(await stream(["a \uD83D", "", "\uDE00 b\n"]), textweave.toHtml("a \u{1F600} b\n"),
                     "an empty chunk between the halves");
        assert.equal(await stream(["a \uD83D", encoder.encode("\uDE00 b\n")]), textweave.toHtml("a \uFFFD\uFFFD b\n"),
                     "a half before bytes stays alone");
    });

    test("random bytes", () => {
        const r = new Random(26);
        const inputs = Array.from({ length: 500 }, () => randomBytes(r, r.below(3000)));
        const wants = nativeHtmlOfMany(inputs);
        inputs.forEach((input, i) => assertSameBytes(textweave.toHtml(input), wants[i],
                                                     `random bytes ${i}: ${JSON.stringify(Buffer.from(input).toString("latin1"))}`));
    });

    test("documents that nest deeply and run long", () => {
        const lists = Array.from({ length: 2000 }, (_, k) => " ".repeat(k) + "- item " + k + "\n\n").join("");
        const quotes = Array.from({ length: 2000 }, (_, k) => " ".repeat(k) + "level " + k + "\n\n").join("");
        const longLine = "word & <b> ".repeat(200000) + "\n";
        // Tables nested 300 deep: each separator's space stands under a dash
        // of the next, and the one above it reaches its first column.
        const tables = "x\n" + Array.from({ length: 300 }, (_, k) => "-".repeat(2 * k + 1) + " -\n").join("");
        for (const [name, text] of Object.entries({ lists, quotes, longLine, tables })) {
            const input = encoder.encode(text);
            assertSameBytes(textweave.toHtml(input), nativeHtml(input), name);
        }
    });
});
