// SPDX-License-Identifier: MIT
// What the package's tests share: the package as built, the native program
// to compare it with, documents to convert, and the list of options that
// every surface is held to (common/options.tsv).
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");

function setting(name, fallback) {
    return process.env[name] || path.join(root, fallback);
}

export const packageDir = setting("TEXTWEAVE_PACKAGE", "build/wasm/js/package");
export const smallMemoryPackageDir = setting("TEXTWEAVE_SMALL_MEMORY_PACKAGE", "build/wasm/js/small-memory");
export const program = setting("TEXTWEAVE_PROGRAM", "build/release/textweave");
export const genCorpus = setting("TEXTWEAVE_GEN_CORPUS", "build/release/bench/gen_corpus");
export const casesDir = setting("TEXTWEAVE_CASES", "tests/cases");

// The lines of common/options.tsv, in order, each an object of its fields
// (null for "-"): fields separated by runs of tabs, "#" lines and blank
// ones left out.
function readOptions() {
    const file = path.join(root, "common", "options.tsv");
    const fields = ["name", "bit", "kind", "program", "off", "python", "javascript", "help"];
    const list = [];
    readFileSync(file, "utf8").split("\n").forEach((line, i) => {
        if (!line || line.startsWith("#"))
            return;
        const values = line.split(/\t+/);
        if (values.length !== fields.length)
            throw new Error(`${file}:${i + 1}: ${values.length} fields, not ${fields.length}`);
        const option = Object.fromEntries(fields.map((field, k) => [field, values[k] === "-" ? null : values[k]]));
        option.bit = option.bit === null ? null : Number(option.bit);
        list.push(option);
    });
    return list;
}

export const options = readOptions();

// The options object of the option names that a case gives, by the
// package's names: each must be a bit of the options word.
export function caseOptions(names = []) {
    return Object.fromEntries(names.map((name) => {
        const option = options.find((o) => o.name === name);
        if (!option || option.bit === null || !option.javascript)
            throw new Error(`a case names ${name}, which is no bit of the options word in common/options.tsv`);
        return [option.javascript, true];
    }));
}

export async function loadPackage(dir = packageDir) {
    return import(path.join(dir, "index.js"));
}

function needed(file, what) {
    if (!existsSync(file))
        throw new Error(`${file} is missing: ${what}`);
}

// The native program's output for the bytes of input, with the program's
// flags.
export function nativeHtml(input, flags = []) {
    needed(program, "build the release preset first (cmake --preset release && cmake --build --preset release)");
    const run = spawnSync(program, flags, { input, maxBuffer: 8 * input.length + (1 << 16) });
    if (run.error)
        throw run.error;
    if (run.status !== 0)
        throw new Error(`${program} exited with ${run.status}: ${run.stderr}`);
    return new Uint8Array(run.stdout.buffer, run.stdout.byteOffset, run.stdout.length);
}

// The native program's outputs for many inputs, from one shell that starts
// it for each (a large Node.js process starts processes slowly).
export function nativeHtmlOfMany(inputs) {
    needed(program, "build the release preset first (cmake --preset release && cmake --build --preset release)");
    const dir = mkdtempSync(path.join(tmpdir(), "textweave-native-"));
    try {
        const name = (i) => path.join(dir, String(i).padStart(6, "0"));
        inputs.forEach((input, i) => writeFileSync(name(i) + ".in", input));
        const run = spawnSync("sh", ["-c", 'for f in "$1"/*.in; do "$2" <"$f" >"${f%.in}.out" || exit 1; done', "sh",
                                     dir, program]);
        if (run.status !== 0)
            throw new Error(`${program} failed: ${run.stderr}`);
        return inputs.map((_, i) => new Uint8Array(readFileSync(name(i) + ".out")));
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
}

// gen_corpus's text of a kind and size ("16" for 16 MB), as bytes.
export function corpus(kind, size, seed = 1) {
    needed(genCorpus, "build the release preset first");
    const run = spawnSync(genCorpus, [kind, String(size), String(seed)], { maxBuffer: 1 << 30 });
    if (run.status !== 0)
        throw new Error(`gen_corpus ${kind} ${size} failed: ${run.stderr}`);
    return new Uint8Array(run.stdout.buffer, run.stdout.byteOffset, run.stdout.length);
}

export function genCorpusDocuments(count, dir) {
    needed(genCorpus, "build the release preset first");
    const run = spawnSync(genCorpus, ["documents", String(count), dir]);
    if (run.status !== 0)
        throw new Error(`gen_corpus documents failed: ${run.stderr}`);
}

// Where two byte strings first differ, with the bytes around it, or null.
export function firstDifference(got, want) {
    const n = Math.min(got.length, want.length);
    let i = 0;
    while (i < n && got[i] === want[i])
        i++;
    if (i === n && got.length === want.length)
        return null;
    const show = (bytes) => JSON.stringify(Buffer.from(bytes.subarray(Math.max(0, i - 40), i + 40)).toString("latin1"));
    return `differ at byte ${i} of ${got.length} (expected ${want.length}): got ${show(got)}, expected ${show(want)}`;
}

// Random numbers that are the same on every run (splitmix64), so that a
// failing document comes back.
export class Random {
    constructor(seed) {
        this.state = BigInt(seed);
    }
    next() {
        const mask = (1n << 64n) - 1n;
        this.state = (this.state + 0x9e3779b97f4a7c15n) & mask;
        let z = this.state;
        z = ((z ^ (z >> 30n)) * 0xbf58476d1ce4e5b9n) & mask;
        z = ((z ^ (z >> 27n)) * 0x94d049bb133111ebn) & mask;
        return Number((z ^ (z >> 31n)) >> 11n) / 2 ** 53;
    }
    below(n) {
        return Math.floor(this.next() * n);
    }
    pick(items) {
        return items[this.below(items.length)];
    }
    chance(p) {
        return this.next() < p;
    }
}

const words = ["plain", "text", "a", "of", "columns", "é", "naïve", "漢字", "emoji 😀", "x&y", "<b>", "\"q\"",
               "a>b", "tab\there", "cr\r", "nul\0after", "1.", "-", "*", "==", "~~", "--"];
const tokens = ["***", "///", "###", "\\\\\\", "|||", "___", "**", "//", "#", "____", "|||x"];
const addresses = ["https://example.org/a?b=1&c=2", "mailto:someone@example.org", "javascript:alert(1)",
                   "image.png", "data:image/png;base64,AAAA", "ftp://host/file", "/path/\"quoted\""];
const markers = ["- ", "* ", "+ ", ". ", "1 ", "2. ", "10. ", "-", "3.", "* * "];

function sentence(r, count) {
    const out = [];
    for (let i = 0; i < count; i++) {
        if (r.chance(0.15)) {
            const token = r.pick(tokens);
            out.push(token);
            if (token === "___" && r.chance(0.5)) {
                out.push(r.pick(words), "___", r.pick(addresses));
            } else if (token === "|||" && r.chance(0.5)) {
                out.push(r.pick(addresses), r.pick(words), "|||");
            }
        } else {
            out.push(r.pick(words));
        }
    }
    return out.join(r.chance(0.1) ? "  " : " ");
}

function indent(r) {
    if (r.chance(0.5))
        return "";
    return r.chance(0.2) ? "\t" : " ".repeat(r.below(13));
}

// A table of some columns, its header, separator and body lines lined up.
function table(r, lead) {
    const columns = 1 + r.below(4);
    const widths = Array.from({ length: columns }, () => 1 + r.below(10));
    const cell = (w) => {
        const text = sentence(r, 1 + r.below(2)).replace(/[\t\r\0]/g, "");
        return text.length > w && r.chance(0.7) ? text.slice(0, w) : text;
    };
    const line = (fill) => lead + widths.map((w) => fill(w).padEnd(w)).join(" ".repeat(1 + r.below(3))).trimEnd();
    const lines = [];
    const headers = 1 + r.below(2);
    for (let i = 0; i < headers; i++)
        lines.push(line(cell));
    lines.push(line((w) => "-".repeat(r.chance(0.9) ? w : Math.max(1, w - 1))));
    const rows = r.below(5);
    for (let i = 0; i < rows; i++) {
        if (r.chance(0.2))
            lines.push("");
        lines.push(line((w) => (r.chance(0.2) ? "" : r.chance(0.1) ? "- " + cell(w - 2) : cell(w))));
    }
    return lines;
}

// A random document as a string: paragraphs, headings, list items, quotes
// and tables at random indentations, inline markup, the reserved bytes,
// several bytes' characters, tabs, carriage returns and NUL bytes.
export function randomDocument(r) {
    const lines = [];
    const blocks = 1 + r.below(12);
    for (let b = 0; b < blocks; b++) {
        const lead = indent(r);
        switch (r.below(6)) {
        case 0: {
            const title = sentence(r, 1 + r.below(4));
            const length = Buffer.byteLength(title) + r.pick([0, 0, 0, 1, -1]);
            lines.push(lead + title, r.pick(["=", "-", "~"]).repeat(Math.max(1, length)) + (r.chance(0.1) ? " x" : ""));
            break;
        }
        case 1: {
            const marker = r.pick(markers);
            lines.push(lead + marker + sentence(r, 1 + r.below(8)));
            for (let k = r.below(3); k > 0; k--)
                lines.push(lead + " ".repeat(r.below(marker.length + 2)) + sentence(r, 1 + r.below(6)));
            break;
        }
        case 2:
            lines.push(...table(r, lead));
            break;
        default:
            for (let k = 1 + r.below(4); k > 0; k--)
                lines.push(lead + sentence(r, 1 + r.below(10)) + (r.chance(0.1) ? "   " : ""));
        }
        lines.push(r.pick(["", "", "", " ", "\t", "  \t "]));
        if (r.chance(0.2))
            lines.push("");
    }
    const text = lines.join("\n");
    return r.chance(0.8) ? text + "\n" : text;
}

// Random bytes, most of them ones that the conventions use.
export function randomBytes(r, length) {
    const common = Buffer.from(" \n\n-*#/|\\_=~.1&<>\"\t\rab");
    const bytes = new Uint8Array(length);
    for (let i = 0; i < length; i++)
        bytes[i] = r.chance(0.8) ? common[r.below(common.length)] : r.below(256);
    return bytes;
}
