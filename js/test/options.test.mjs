// SPDX-License-Identifier: MIT
// The package held to common/options.tsv, as installed: the names and bits
// of index.js's optionBits and the properties of index.d.ts's Options, in
// the list's order; every on-or-off name taken by toHtml and toHtmlStream;
// and a check box in the playground for each. The case tables convert
// with each bit's name (support.mjs), so that a name that reaches the
// wrong bit fails there.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { loadPackage, nativeHtml, options, packageDir, root } from "./support.mjs";

const textweave = await loadPackage();
const named = options.filter((o) => o.javascript);
const switches = named.filter((o) => o.kind === "bit" || o.kind === "switch");

test("index.js gives each bit of the list its name", () => {
    const code = readFileSync(path.join(packageDir, "index.js"), "utf8");
    const table = code.match(/const optionBits = new Map\(\[([^]*?)\]\);/);
    assert.ok(table, "index.js has no optionBits");
    const entries = [...table[1].matchAll(/\["(\w+)", 1 << (\d+)\]/g)].map((m) => [m[1], Number(m[2])]);
    assert.deepEqual(entries, named.filter((o) => o.bit !== null).map((o) => [o.javascript, o.bit]));
});

test("index.d.ts declares each option of the list", () => {
    const types = readFileSync(path.join(packageDir, "index.d.ts"), "utf8");
    const body = types.match(/export interface Options \{([^]*?)\n\}/);
    assert.ok(body, "index.d.ts has no interface Options");
    const declared = [...body[1].matchAll(/^\s*(\w+)\?:\s*([^;]+);/gm)].map((m) => [m[1], m[2].trim()]);
    assert.deepEqual(declared.map(([name]) => name), named.map((o) => o.javascript));
    for (const [name, type] of declared) {
        if (switches.some((o) => o.javascript === name))
            assert.equal(type, "boolean", name);
    }
});

// As the program converts "a" with the option's flag: a bit may change
// even that fragment.
test("every on-or-off option is taken by toHtml and toHtmlStream", async () => {
    for (const { javascript: name, program: flag } of switches) {
        const expected = nativeHtml(new TextEncoder().encode("a\n"), [flag.split(", ").pop()]);
        assert.equal(textweave.toHtml("a\n", { [name]: true }), new TextDecoder().decode(expected), name);
        assert.deepEqual(textweave.toHtml(new Uint8Array([0x61, 0x0a]), { [name]: true }), expected, name);
        const stream = new Blob(["a\n"]).stream().pipeThrough(textweave.toHtmlStream({ [name]: true }));
        assert.deepEqual(new Uint8Array(await new Response(stream).arrayBuffer()), expected, name);
    }
});

test("the playground has a check box for every on-or-off option", () => {
    const page = readFileSync(path.join(root, "docs", "playground", "index.html"), "utf8");
    const boxes = [...page.matchAll(/<input\b[^>]*>/g)].map((m) => m[0]).filter((tag) => tag.includes("data-option"));
    const attribute = (tag, name) => tag.match(new RegExp(`\\b${name}="([^"]*)"`))?.[1];
    assert.deepEqual(boxes.map((tag) => attribute(tag, "data-option")), switches.map((o) => o.javascript));
    for (const tag of boxes)
        assert.equal(attribute(tag, "type"), "checkbox", tag);
    const keys = boxes.map((tag) => attribute(tag, "data-address"));
    assert.ok(keys.every((key) => key && key !== "text"), `every box needs a key of its own: ${keys}`);
    assert.equal(new Set(keys).size, keys.length, `every box needs a key of its own: ${keys}`);
});
