// SPDX-License-Identifier: MIT
// textweave for JavaScript: plain text written with a few light conventions
// to an HTML fragment, the same bytes that the textweave program writes,
// by the library compiled to WebAssembly (core.js and core.wasm).
//
// The module is ready when the import is: this file waits for it with a
// top-level await, so that toHtml can be called at once.
import createCore from "./core.js";

const inNode = typeof process === "object" && typeof process.versions?.node === "string";

async function loadCore() {
    const wasm = new URL("./core.wasm", import.meta.url);
    if (inNode) {
        // Node.js's fetch takes no file: address; read the file instead.
        const { readFile } = await import("node:fs/promises");
        return createCore({ wasmBinary: await readFile(wasm) });
    }
    return createCore({ locateFile: () => wasm.href });
}

const core = await loadCore();

// The most UTF-16 units in a string, as Node.js gives it; a browser does
// not say.
const longestString = inNode ? (await import("node:buffer")).constants.MAX_STRING_LENGTH : Infinity;

// The library's errors by their codes, as the names of its header.
const errorNames = new Map([
    [-1, "TEXTWEAVE_ERROR_MEMORY"],
    [-2, "TEXTWEAVE_ERROR_READ"],
    [-3, "TEXTWEAVE_ERROR_CHANGED"],
    [-4, "TEXTWEAVE_ERROR_OPTION"],
    [-5, "TEXTWEAVE_ERROR_ARGUMENT"],
]);
const outOfMemory = -1;
const unknownOption = -4;
// The package's own code, for a fragment longer than a string can be.
const stringTooLong = "TEXTWEAVE_ERROR_STRING_TOO_LONG";

// The options' bits, by their names here.
const optionBits = new Map([
    ["characterColumns", 1 << 0],
    ["safeLinks", 1 << 1],
    ["headingIds", 1 << 2],
    ["sourceLines", 1 << 3],
]);
// The options that are no bit: a table of contents, made around the library
// (pages/ in the module), as the program makes it.
const optionSwitches = ["toc"];
// What toPage takes beside them.
const pageOptions = ["title", "css", "lang", "template", "source"];

const encoder = new TextEncoder();
const decoder = new TextDecoder("utf-8", { ignoreBOM: true });

// The NUL-terminated string at pointer in the module's memory.
function cString(pointer) {
    const heap = core.HEAPU8;
    const end = heap.indexOf(0, pointer);
    return decoder.decode(heap.subarray(pointer, end));
}

// An Error with the library's message for code, and its name in code.
function libraryError(code, detail) {
    const message = cString(core._textweave_error_message(code));
    const error = new Error(detail ? `${message}: ${detail}` : message);
    error.code = errorNames.get(code) ?? "TEXTWEAVE_ERROR";
    return error;
}

const objectTag = Object.prototype.toString;

// The options: their bits, the switches that are on, and with page the
// values of toPage's own, each read once. Null and undefined are no
// options; anything else must be an object that Object.prototype.toString
// calls [object Object] (a literal, one made by Object.create, an instance
// of a class), else it is a TypeError: an array, a Map, a function, a
// string. Each option is read once by its name, so that an inherited one
// or a getter counts, and what a getter throws is thrown from here; an own
// enumerable key that names no option is the library's unknown-option
// error.
function readOptions(options, page = false) {
    const read = { word: 0, toc: false, page: {} };
    if (options === undefined || options === null)
        return read;
    const tag = typeof options === "object" ? objectTag.call(options) : null;
    if (tag !== "[object Object]" || Array.isArray(options)) {
        const what = Array.isArray(options) ? "array" : tag ? tag.slice(8, -1) : typeof options;
        throw new TypeError(`textweave: options must be an object such as { safeLinks: true }, ` +
                            `not ${/^[aeio]/i.test(what) ? "an" : "a"} ${what}`);
    }
    for (const name of Object.keys(options)) {
        if (!optionBits.has(name) && !optionSwitches.includes(name) && !(page && pageOptions.includes(name)))
            throw libraryError(unknownOption, name);
    }
    for (const [name, bit] of optionBits) {
        if (options[name])
            read.word |= bit;
    }
    read.toc = Boolean(options.toc);
    if (page) {
        for (const name of pageOptions)
            read.page[name] = options[name];
    }
    return read;
}


function allocate(length) {
    const pointer = core._malloc(Math.max(length, 1));
    if (!pointer)
        throw libraryError(outOfMemory);
    return pointer;
}

// Copies text into the module's memory, as UTF-8 when it is a string, and
// gives its address and length in bytes; the caller frees it.
function copyIn(text) {
    if (text instanceof Uint8Array) {
        const pointer = allocate(text.length);
        core.HEAPU8.set(text, pointer);
        return [pointer, text.length];
    }
    if (typeof text !== "string")
        throw new TypeError("textweave: the text must be a string or a Uint8Array");
    // Each UTF-16 unit takes at most 3 bytes. A long text gets room for a
    // little more than its units first, and the exact bound for the rest
    // when that is not enough.
    const units = text.length;
    let room = units <= 4096 ? 3 * units : units + (units >> 3);
    let pointer = allocate(room);
    let read = 0;
    let written = 0;
    for (;;) {
        const done = encoder.encodeInto(read ? text.substring(read) : text,
                                        core.HEAPU8.subarray(pointer + written, pointer + room));
        read += done.read;
        written += done.written;
        if (read === units)
            return [pointer, written];
        room = written + 3 * (units - read);
        const larger = core._realloc(pointer, room);
        if (!larger) {
            core._free(pointer);
            throw libraryError(outOfMemory);
        }
        pointer = larger;
    }
}

// Room for the fragment's length and the error of textweave_to_html_with,
// and for the width of textweave_js_utf16's units.
const results = allocate(12);

// textweave_js_page's struct js_page for a table of contents alone, and
// room for its error after it; and the blocks of the stream that it gives.
const contentsOnly = allocate(64);
core.HEAPU8.fill(0, contentsOnly, contentsOnly + 64);
core.HEAP32[contentsOnly >> 2] = 1;
const streamBlock = 1 << 18;

// Node.js's Buffer over the module's memory, made again when it grows.
const NodeBuffer = globalThis.Buffer;
let heapBuffer = null;

function heapAsBuffer() {
    if (heapBuffer?.buffer !== core.HEAPU8.buffer)
        heapBuffer = NodeBuffer.from(core.HEAPU8.buffer);
    return heapBuffer;
}

// The package's Error for a fragment of length bytes, and of units UTF-16
// units (-1 when not known), that is longer than a string can be.
function tooLongError(length, units) {
    const counted = units >= 0 ? `, ${units} UTF-16 units` : "";
    const longest = Number.isFinite(longestString) ? `, where the longest string here is ${longestString} units` : "";
    const error = new Error(`Fragment too long for a string: ${length} bytes of UTF-8${counted}${longest}; ` +
                            "convert a Uint8Array, or use toHtmlStream, for its bytes");
    error.code = stringTooLong;
    return error;
}

// A fragment of more bytes than this may be longer than a string can be
// (32-bit builds of V8 stop at 2^28 - 16 units, and each byte of UTF-8 is
// at most a unit), so its units are counted first.
const countedLength = (1 << 28) - 16;

// The string of the length bytes of UTF-8 at pointer in the module's
// memory, or the package's Error when it would be longer than a string can
// be: Node.js's limit is known before decoding, and a browser's decoder
// shows it by giving fewer units than the bytes hold (Chromium's an empty
// string) or by throwing a RangeError.
function decodeString(pointer, length) {
    const units = length > countedLength ? core._textweave_js_utf16_length(pointer, length) : -1;
    if (units > longestString)
        throw tooLongError(length, units);
    let string;
    try {
        string = decodeUnits(pointer, length);
    } catch (error) {
        if (error instanceof RangeError || error?.code === "ERR_STRING_TOO_LONG")
            throw tooLongError(length, units);
        throw error;
    }
    // Each unit of the decoder's comes from at most 3 bytes.
    if (units >= 0 ? string.length !== units : string.length < length / 3)
        throw tooLongError(length, units);
    return string;
}

// The string of the length bytes of UTF-8 at pointer in the module's
// memory. Under Node.js the module decodes them to units, of a byte each
// while every code point is below 0x100, and Buffer makes the string of
// those at the speed of a copy; elsewhere, or when there is no room for
// the units or the bytes are not UTF-8, TextDecoder decodes them.
function decodeUnits(pointer, length) {
    const units = NodeBuffer && length ? core._malloc(2 * length) : 0;
    if (units) {
        try {
            const count = core._textweave_js_utf16(pointer, length, units, results + 8);
            if (count >= 0) {
                const heap = heapAsBuffer();
                return core.HEAP32[(results + 8) >> 2] ? heap.toString("utf16le", units, units + 2 * count)
                                                      : heap.toString("latin1", units, units + count);
            }
        } finally {
            core._free(units);
        }
    }
    return decoder.decode(core.HEAPU8.subarray(pointer, pointer + length));
}

/**
 * Converts text to an HTML fragment: a string gives a string, and a
 * Uint8Array (any bytes) a Uint8Array. Throws an Error with the library's
 * message when memory runs out, and the package's when a string's
 * fragment is longer than a string can be, after either of which the
 * module converts again as before.
 */
export function toHtml(text, options) {
    const read = readOptions(options);
    if (read.toc)
        return made(text, read, null);
    const [input, length] = copyIn(text);
    let html;
    try {
        html = core._textweave_to_html_with(input, length, read.word, results, results + 4);
    } finally {
        core._free(input);
    }
    if (!html)
        throw libraryError(core.HEAP32[(results + 4) >> 2]);
    return taken(html, text instanceof Uint8Array);
}

// The length bytes at html, from results, as a Uint8Array or a string; the
// buffer is freed.
function taken(html, bytes) {
    try {
        const length = core.HEAPU32[results >> 2];
        return bytes ? core.HEAPU8.slice(html, html + length) : decodeString(html, length);
    } finally {
        core._free(html);
    }
}

// A string of toPage's options as UTF-8 in the module's memory: its
// address and length written at at, 0 and 0 for none. What it took is
// pushed on allocated, to be freed.
function writeText(value, what, at, allocated) {
    core.HEAPU32[at >> 2] = 0;
    core.HEAPU32[(at >> 2) + 1] = 0;
    if (value === undefined || value === null)
        return;
    if (typeof value !== "string")
        throw new TypeError(`textweave: ${what} must be a string, not ${typeof value}`);
    const [pointer, length] = copyIn(value);
    allocated.push(pointer);
    core.HEAPU32[at >> 2] = pointer;
    core.HEAPU32[(at >> 2) + 1] = length;
}

// textweave_js_page's errors beside the library's (js/binding.c).
const templateError = -100;
const languageError = -201;
const addressError = -202;

// The Error of a page's option that is no good, with the package's code.
function pageError(message, code) {
    const error = new Error(`textweave: ${message}`);
    error.code = code;
    return error;
}

// The Error for code, from textweave_js_page, whose struct
// pages_template_error is at at.
function madeError(code, at, page, addresses) {
    const word = (k) => core.HEAPU32[(at >> 2) + k];
    if (code === templateError) {
        const [what, line, start, length] = [cString(word(0)), word(1), word(2), word(3)];
        if (length === 0)
            return pageError(`template: ${what} placeholder`, "TEXTWEAVE_ERROR_TEMPLATE");
        const placeholder = decoder.decode(encoder.encode(page.template).subarray(start, start + length));
        const more = what === "unknown placeholder"
            ? ` '${placeholder}' (the placeholders are {{title}}, {{body}}, {{toc}} and {{source}})` : " placeholder";
        return pageError(`template, line ${line}: ${what}${more}`, "TEXTWEAVE_ERROR_TEMPLATE");
    }
    if (code === languageError)
        return pageError(`lang must be a language tag such as "en" or "pt-BR", not ${JSON.stringify(page.lang)}`,
                         "TEXTWEAVE_ERROR_LANG");
    if (code === addressError)
        return pageError("css must hold addresses, UTF-8 without control characters, not " +
                         JSON.stringify(addresses[word(2)]), "TEXTWEAVE_ERROR_CSS");
    return libraryError(code);
}

// The table of contents, or the page, of text, as read asks, through
// textweave_js_page; page is toPage's options, or null for a fragment.
function made(text, read, page) {
    const css = page?.css ?? [];
    if (typeof css === "string" || typeof css?.[Symbol.iterator] !== "function")
        throw new TypeError('textweave: css must be an iterable of strings, such as ["style.css"]');
    const addresses = [...css];
    // As the program refuses --lang and --css with --template.
    if (page && page.template !== undefined && page.template !== null &&
        ((page.lang !== undefined && page.lang !== null) || addresses.length > 0)) {
        const name = page.lang !== undefined && page.lang !== null ? "lang" : "css";
        throw pageError(`${name} does nothing with template, which writes its own head`,
                        name === "lang" ? "TEXTWEAVE_ERROR_LANG" : "TEXTWEAVE_ERROR_CSS");
    }
    // struct js_page: contents and page, then title, source, lang and
    // template as an address and a length each, then css's address and
    // count (12 words); the css's addresses and lengths; then the struct
    // pages_template_error (4 words).
    const errorAt = 4 * (12 + 2 * addresses.length);
    const block = allocate(errorAt + 16);
    const allocated = [];
    let input = 0;
    let html;
    try {
        core.HEAP32[block >> 2] = read.toc ? 1 : 0;
        core.HEAP32[(block >> 2) + 1] = page ? 1 : 0;
        ["title", "source", "lang", "template"].forEach((name, k) =>
            writeText(page?.[name], name, block + 8 + 8 * k, allocated));
        core.HEAPU32[(block >> 2) + 10] = block + 48;
        core.HEAPU32[(block >> 2) + 11] = addresses.length;
        addresses.forEach((address, k) => {
            if (typeof address !== "string")
                throw new TypeError(`textweave: css must hold strings, not ${typeof address}`);
            writeText(address, "css", block + 48 + 8 * k, allocated);
        });
        let length;
        [input, length] = copyIn(text);
        html = core._textweave_js_page(input, length, read.word, block, results, results + 4, block + errorAt);
        if (!html)
            throw madeError(core.HEAP32[(results + 4) >> 2], block + errorAt, page, addresses);
    } finally {
        for (const pointer of allocated)
            core._free(pointer);
        if (input)
            core._free(input);
        core._free(block);
    }
    return taken(html, text instanceof Uint8Array);
}

/**
 * The whole page of text, as the program's --page and --template write it:
 * a string gives a string, a Uint8Array a Uint8Array. Its options are
 * toHtml's, and title, css (an iterable of the style sheets' addresses),
 * lang, template (the text of a frame of one's own) and source (the name
 * of the text's file), each optional.
 */
export function toPage(text, options) {
    const read = readOptions(options, true);
    return made(text, read, read.page);
}

/**
 * A TransformStream from text, in chunks of strings or Uint8Arrays, to the
 * fragment's UTF-8 bytes in Uint8Array blocks. The text is gathered as it
 * arrives and converted when it ends, as the program converts a pipe: the
 * fragment is queued in the blocks that the library writes, all of them
 * during the conversion, which cannot wait for a reader.
 */
export function toHtmlStream(options) {
    const read = readOptions(options);
    const word = read.word;
    let chunks = [];
    let length = 0;
    // The first half of a surrogate pair that ended a string chunk: the
    // second half begins the next, and the pair is one character's UTF-8.
    let highSurrogate = "";
    const add = (bytes) => {
        chunks.push(bytes);
        length += bytes.length;
    };
    const addPending = () => {
        if (highSurrogate)
            add(encoder.encode(highSurrogate));
        highSurrogate = "";
    };
    return new TransformStream({
        transform(chunk) {
            if (typeof chunk === "string") {
                let text = highSurrogate ? highSurrogate + chunk : chunk;
                highSurrogate = "";
                const last = text.charCodeAt(text.length - 1);
                if (last >= 0xD800 && last <= 0xDBFF) {
                    highSurrogate = text.slice(-1);
                    text = text.slice(0, -1);
                }
                add(encoder.encode(text));
            } else if (chunk instanceof Uint8Array) {
                addPending();
                add(chunk.slice());  // the writer may use its buffer again
            } else {
                throw new TypeError("textweave: a chunk must be a string or a Uint8Array");
            }
        },
        flush(controller) {
            addPending();
            const input = allocate(length);
            let at = input;
            for (const bytes of chunks) {
                core.HEAPU8.set(bytes, at);
                at += bytes.length;
            }
            chunks = [];
            if (read.toc) {
                // The contents come first: the fragment is gathered whole.
                let html;
                try {
                    html = core._textweave_js_page(input, length, word, contentsOnly, results, results + 4,
                                                   contentsOnly + 48);
                } finally {
                    core._free(input);
                }
                if (!html)
                    throw libraryError(core.HEAP32[(results + 4) >> 2]);
                const bytes = taken(html, true);
                for (let at = 0; at < bytes.length; at += streamBlock)
                    controller.enqueue(bytes.slice(at, at + streamBlock));
                return;
            }
            let failure = null;
            core.textweaveWrite = (context, bytes, size) => {
                try {
                    controller.enqueue(core.HEAPU8.slice(bytes, bytes + size));
                    return 0;
                } catch (error) {
                    failure = error;
                    return 1;
                }
            };
            let code;
            try {
                code = core._textweave_js_convert(input, length, word, 0);
            } finally {
                core.textweaveWrite = null;
                core._free(input);
            }
            if (failure)
                throw failure;
            if (code)
                throw libraryError(code);
        },
    });
}

/**
 * The diagnostics of text, converted with options as toHtml converts it:
 * the places where it almost follows a convention, in the order of their
 * places, each { line, column, code, message }; of a string, each also
 * with columnUtf16, the column in the string's units. Lines end at "\n"
 * alone, as the library reads them, and count from 1, as the columns do:
 * column in bytes of the line's UTF-8, as the C library and the program
 * give it. Throws as toHtml does.
 */
export function check(text, options) {
    const word = readOptions(options).word;
    const [input, length] = copyIn(text);
    const inString = typeof text === "string";
    const found = [];
    let failure = null;
    core.textweaveReport = (context, line, column, columnUtf16, code, message) => {
        try {
            found.push(inString ? { line, column, columnUtf16, code: cString(code), message: cString(message) }
                                : { line, column, code: cString(code), message: cString(message) });
            return 0;
        } catch (error) {
            failure = error;
            return 1;
        }
    };
    let status;
    try {
        status = core._textweave_js_check(input, length, word, 0);
    } finally {
        core.textweaveReport = null;
        core._free(input);
    }
    if (failure)
        throw failure;
    if (status)
        throw libraryError(status);
    return found;
}

/** The library's version, "major.minor.patch". */
export const version = cString(core._textweave_version());
