// SPDX-License-Identifier: MIT
// The npm package beside markdown-it and marked, and beside the native
// program and library, in one run (bench/js/run.sh sets it up):
//
//   node bench.mjs PACKAGE_DIR MODULES_DIR CORPUS DOCUMENTS_DIR NATIVE_BUILD RUNS [REAL_DIR]
//
// On the corpus: each converter's median wall time of RUNS conversions in
// this process after a warm-up, the converters taking turns, and the native
// program's, one process each with its output to /dev/null. On the
// documents: the median over RUNS loops of the time per document, every
// document converted once a loop, and the native library's from
// many_documents. With REAL_DIR, the set of real documents that
// bench/real/fetch.sh assembled and checked there: the package from a
// string and from bytes and markdown-it, every document once a round, the
// median over RUNS rounds of the time per document, over all and by size,
// beside the native library's from a round of in_process after each of
// theirs. A Markdown table for each goes to standard output. With
// BENCH_PARTS=real in the environment, the real documents alone (the
// corpus and documents arguments are then not read).
import { spawnSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const [packageDir, modulesDir, corpusFile, documentsDir, nativeBuild, runsText, realDir] = process.argv.slice(2);
const runs = Number(runsText);
const realAlone = process.env.BENCH_PARTS === "real";
const textweave = await import(pathToFileURL(path.join(packageDir, "index.js")).href);
const require = createRequire(path.join(modulesDir, "package.json"));
const MarkdownIt = require("markdown-it");
const { marked } = await import(pathToFileURL(require.resolve("marked")).href);
const markdownIt = new MarkdownIt();
const versionOf = (name) => JSON.parse(readFileSync(path.join(modulesDir, "node_modules", name, "package.json"))).version;

const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = sorted.length >> 1;
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const say = (text) => process.stderr.write(text + "\n");
// A full collection of the heap before each converter's turn, untimed, when
// node runs with --expose-gc (run.sh's): the garbage of one converter's
// turn, and the benchmark's own texts, are then not collected in another's.
// With --no-concurrent-sweeping, run.sh's too, the collection's sweep ends
// in it, not in the allocations of the turn after it.
const collect = globalThis.gc ?? (() => {});

// The converters, each over the input it takes: a string, or bytes.
const converters = [
    { name: `textweave ${textweave.version} (wasm, string)`, input: "string", convert: (s) => textweave.toHtml(s) },
    { name: `textweave ${textweave.version} (wasm, bytes)`, input: "bytes", convert: (b) => textweave.toHtml(b) },
    { name: `markdown-it ${versionOf("markdown-it")}`, input: "string", convert: (s) => markdownIt.render(s) },
    { name: `marked ${versionOf("marked")}`, input: "string", convert: (s) => marked.parse(s) },
];

// The median time in ms of each converter over RUNS rounds, one call of
// work per converter a round, after a round of warm-up.
function timeInTurns(work) {
    const times = converters.map(() => []);
    for (let round = 0; round <= runs; round++) {
        converters.forEach((c, k) => {
            collect();
            const start = performance.now();
            work(c);
            const elapsed = performance.now() - start;
            if (round > 0)
                times[k].push(elapsed);
        });
    }
    return times.map(median);
}

const row = (cells) => `| ${cells.join(" | ")} |`;
const fixed = (x, digits = 1) => x.toFixed(digits);

// The corpus and the documents, unless BENCH_PARTS=real asks for the real
// documents alone.
if (!realAlone) {
    // The corpus.
    const bytes = new Uint8Array(readFileSync(corpusFile));
    const text = new TextDecoder().decode(bytes);
    const megabytes = bytes.length / 1e6;
    say(`bench: ${corpusFile}, ${runs} runs`);
    const corpusTimes = timeInTurns((c) => c.convert(c.input === "string" ? text : bytes));
    const program = path.join(nativeBuild, "textweave");
    // Started from a small bash, whose clock needs no process of its own: a
    // large Node.js process takes long to start one.
    const programRun = spawnSync("bash", ["-c", `for i in {0..${runs}}; do s=$EPOCHREALTIME; "$0" <"$1" >/dev/null || exit 1; ` +
                                                'e=$EPOCHREALTIME; echo "$s $e"; done', program, corpusFile],
                                 { encoding: "utf8" });
    if (programRun.status !== 0)
        throw new Error(`${program} failed: ${programRun.stderr}`);
    const programTimes = programRun.stdout.trim().split("\n").slice(1).map((line) => {
        const [start, end] = line.split(" ").map(Number);
        return (end - start) * 1000;
    });
    const programTime = median(programTimes);
    const markdownItTime = corpusTimes[2];
    console.log(`${path.basename(corpusFile)}, ${fixed(megabytes)} MB, median of ${runs} runs:\n`);
    console.log(row(["converter", "median", "MB/s", "× markdown-it's throughput", "× the native program's time"]));
    console.log(row(["---", "--:", "--:", "--:", "--:"]));
    converters.forEach((c, k) => {
        const ms = corpusTimes[k];
        console.log(row([c.name, `${fixed(ms)} ms`, fixed(megabytes / (ms / 1000), 0), fixed(markdownItTime / ms, 2),
                         fixed(ms / programTime, 2)]));
    });
    console.log(row(["textweave (native program, one process)", `${fixed(programTime)} ms`,
                     fixed(megabytes / (programTime / 1000), 0), fixed(markdownItTime / programTime, 2), "1.00"]));

    // The documents.
    const names = readdirSync(documentsDir).filter((name) => name.endsWith(".txt")).sort();
    const documents = names.map((name) => new Uint8Array(readFileSync(path.join(documentsDir, name))));
    const texts = documents.map((d) => new TextDecoder().decode(d));
    const total = documents.reduce((sum, d) => sum + d.length, 0);
    say(`bench: ${names.length} documents, ${fixed(total / 1e6)} MB`);
    const loopTimes = timeInTurns((c) => {
        const inputs = c.input === "string" ? texts : documents;
        for (const input of inputs)
            c.convert(input);
    });
    // many_documents checks the library's output against the program's.
    const files = names.map((name) => path.join(documentsDir, name));
    const expected = path.join(documentsDir, "..", "documents-1000.html");
    const programOutput = spawnSync("sh", ["-c", 'out=$1; shift; for f in "$@"; do "$0" <"$f" || exit 1; done >"$out"',
                                           program, expected, ...files]);
    if (programOutput.status !== 0)
        throw new Error(`${program} failed on the documents`);
    const library = spawnSync(path.join(nativeBuild, "bench/many_documents"), ["-r", String(runs), expected, ...files],
                              { encoding: "utf8" });
    if (library.status !== 0)
        throw new Error(`many_documents failed: ${library.stderr}`);
    const libraryTime = Number(/wall=(\S+)/.exec(library.stdout)[1]) * 1e6;
    const perDocument = loopTimes.map((ms) => (ms * 1000) / names.length);
    console.log(`\n${names.length} documents, ${fixed(total / 1e6)} MB, all in one process, median of ${runs} loops:\n`);
    console.log(row(["converter", "per document", "× markdown-it's throughput", "× the native library's time"]));
    console.log(row(["---", "--:", "--:", "--:"]));
    converters.forEach((c, k) => {
        console.log(row([c.name, `${fixed(perDocument[k])} µs`, fixed(perDocument[2] / perDocument[k], 2),
                         fixed(perDocument[k] / libraryTime, 2)]));
    });
    console.log(row(["textweave (native library, many_documents)", `${fixed(libraryTime)} µs`,
                     fixed(perDocument[2] / libraryTime, 2), "1.00"]));
}

// The real documents, in the manifest's order, by class of size as
// in_process has them (1 KB = 1,000 bytes; a class holds its lower bound).
const classes = [
    { key: "under-4k", label: "under 4 KB", from: 0 },
    { key: "4k-16k", label: "4-16 KB", from: 4000 },
    { key: "16k-64k", label: "16-64 KB", from: 16000 },
    { key: "64k-up", label: "64 KB and up", from: 64000 },
];
if (realDir) {
    const manifest = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "real", "manifest.sha256");
    const realFiles = readFileSync(manifest, "utf8").trim().split("\n").map((line) => path.join(realDir, "documents", line.slice(66)));
    const realBytes = realFiles.map((file) => new Uint8Array(readFileSync(file)));
    const realTexts = realBytes.map((d) => new TextDecoder().decode(d));
    const members = classes.map((c, k) => realBytes.flatMap((d, i) =>
        (d.length >= c.from && (k + 1 === classes.length || d.length < classes[k + 1].from)) ? [i] : []));
    const shown = classes.map((c, k) => ({ ...c, indices: members[k] })).filter((c) => c.indices.length > 0);
    const classBytes = (indices) => indices.reduce((sum, i) => sum + realBytes[i].length, 0);
    const realTotal = classBytes(realBytes.map((_, i) => i));
    const realConverters = converters.filter((c) => !c.name.startsWith("marked"));
    say(`bench: ${realFiles.length} real documents, ${fixed(realTotal / 1e6)} MB, ${runs} rounds`);
    // samples[k][j]: converter k's seconds per document on class j (the
    // last one all), one entry a round after a round of warm-up.
    const samples = realConverters.map(() => shown.map(() => []).concat([[]]));
    const nativeSamples = {};
    for (let round = 0; round <= runs; round++) {
        realConverters.forEach((c, k) => {
            collect();
            const inputs = c.input === "string" ? realTexts : realBytes;
            let total = 0;
            shown.forEach((cls, j) => {
                const start = performance.now();
                for (const i of cls.indices)
                    c.convert(inputs[i]);
                const elapsed = (performance.now() - start) / 1000;
                total += elapsed;
                if (round > 0)
                    samples[k][j].push(elapsed / cls.indices.length);
            });
            if (round > 0)
                samples[k][shown.length].push(total / realFiles.length);
        });
        // The native library's round (in_process, after a warm-up round of
        // its own), in turns with the package's, so that both see the
        // machine's same moment.
        const native = spawnSync(path.join(nativeBuild, "bench/in_process"), ["-r", "1", "-c", "textweave", ...realFiles],
                                 { encoding: "utf8", maxBuffer: 1 << 20 });
        if (native.status !== 0)
            throw new Error(`in_process failed: ${native.stderr}`);
        for (const line of native.stdout.trim().split("\n")) {
            const fields = Object.fromEntries(line.split(" ").map((field) => field.split("=")));
            if (round > 0)
                (nativeSamples[fields.class] ??= []).push(Number(fields.per_document));
        }
    }
    const columns = [{ key: "all", label: "all", indices: realBytes.map((_, i) => i) }, ...shown];
    const nativeRow = columns.map((c) => median(nativeSamples[c.key]));
    const perDocument = samples.map((byClass) => [byClass[shown.length], ...byClass.slice(0, shown.length)].map(median));
    const markdownItAll = perDocument[realConverters.findIndex((c) => c.name.startsWith("markdown-it"))][0];
    console.log(`\n${realFiles.length} real documents (${fixed(realTotal / 1e6)} MB, bench/real), all in one process, ` +
                `one call a document, a round of the native library (in_process) after each; time per document, median of ${runs} rounds:\n`);
    console.log(row(["converter", ...columns.map((c) => `${c.label} (${c.indices.length}, ${fixed(classBytes(c.indices) / 1e6)} MB)`),
                     "MB/s, all", "× markdown-it's throughput", "× the native library's time"]));
    console.log(row(["---", ...columns.map(() => "--:"), "--:", "--:", "--:"]));
    const realRow = (name, seconds) => row([name, ...seconds.map((t) => `${fixed(t * 1e6)} µs`),
                                             fixed(realTotal / 1e6 / (seconds[0] * realFiles.length), 0),
                                             fixed(markdownItAll / seconds[0], 2), fixed(seconds[0] / nativeRow[0], 2)]);
    realConverters.forEach((c, k) => console.log(realRow(c.name, perDocument[k])));
    console.log(realRow("textweave (native library, in_process)", nativeRow));
}
console.log(`\nNode.js ${process.version}`);
