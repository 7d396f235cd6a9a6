// SPDX-License-Identifier: MIT
// textweave: plain text written with a few light conventions to an HTML
// fragment, the same bytes that the textweave program writes.

/**
 * What a conversion does beside its default; each is off when absent or
 * falsy. Options are an object that Object.prototype.toString calls
 * [object Object] (a literal, an object made by Object.create, an instance
 * of a class), or null or undefined for none; anything else (an array, a
 * Map, a function, a string) is a TypeError. Each option is read once by
 * its name, so that an inherited property or a getter counts, and what a
 * getter throws is thrown before anything is converted; an own enumerable
 * property that names no option is a TextweaveError of code
 * TEXTWEAVE_ERROR_OPTION.
 */
export interface Options {
    /** Columns are characters as a terminal shows them (UTF-8; East Asian
     * wide characters take two, combining marks none), not bytes. */
    characterColumns?: boolean;
    /** An address is written as a link or an image source only when it has
     * no scheme or an allowed one (http, https, ftp, mailto; data:image/...
     * for images); otherwise its markup words are written as text. */
    safeLinks?: boolean;
    /** Every heading has an id made from its text: its letters and digits,
     * of every script, lowered, each other run of characters one "-"
     * ("section" when none is left), "-2", "-3", ... added to one that an
     * earlier heading took. */
    headingIds?: boolean;
    /** Every block element but a table cell names in data-line the line of
     * the input, from 1, where its text starts. */
    sourceLines?: boolean;
    /** A table of contents first: a nav of nested lists of links to the
     * headings that have text, which get their ids as headingIds gives
     * them; none when no heading has text. */
    toc?: boolean;
}

/**
 * What toPage takes beside the options: each optional. The title is
 * title, else the text of the first heading that has any, else the last
 * name of source, else "Untitled"; what is given is escaped.
 */
export interface PageOptions extends Options {
    /** The page's title, instead of its first heading's. */
    title?: string;
    /** The addresses of the style sheets that the built-in frame links, in
     * order: each UTF-8 without control characters. */
    css?: Iterable<string>;
    /** The built-in frame's language, lang="...": a language tag such as
     * "en" or "pt-BR". */
    lang?: string;
    /** The text of a frame of one's own instead of the built-in one: its
     * {{title}}, {{body}}, {{toc}} and {{source}} are filled in, and
     * {{body}} must be there once. */
    template?: string;
    /** The name of the text's file, for {{source}} and the title. */
    source?: string;
}

/** The errors that the functions throw: an Error with the library's message
 * (an unknown option's name after it), and the library's name for it; or,
 * with code TEXTWEAVE_ERROR_STRING_TOO_LONG, the package's own, for a
 * string's fragment longer than the JavaScript engine's longest string
 * (in Node.js, buffer.constants.MAX_STRING_LENGTH units). */
export interface TextweaveError extends Error {
    code: "TEXTWEAVE_ERROR_MEMORY" | "TEXTWEAVE_ERROR_OPTION" | "TEXTWEAVE_ERROR_ARGUMENT"
        | "TEXTWEAVE_ERROR_STRING_TOO_LONG" | "TEXTWEAVE_ERROR_TEMPLATE" | "TEXTWEAVE_ERROR_LANG"
        | "TEXTWEAVE_ERROR_CSS";
}

/**
 * Converts text to an HTML fragment. A string is converted as UTF-8 and
 * gives a string; a Uint8Array holds any bytes and gives the fragment's
 * bytes. Throws a TextweaveError when memory runs out, when a string's
 * fragment is longer than a string can be (convert a Uint8Array or use
 * toHtmlStream for it), the next call working as before after either, or
 * when an option is unknown; and a TypeError for text or options of
 * another type.
 */
export function toHtml(text: string, options?: Options): string;
export function toHtml(text: Uint8Array, options?: Options): Uint8Array;
export function toHtml(text: string | Uint8Array, options?: Options): string | Uint8Array;

/**
 * A stream from text, in chunks of strings (as UTF-8) or bytes, to the
 * fragment's UTF-8 bytes in blocks; pipe it through a TextDecoderStream for
 * strings. The text is gathered as it comes and converted when it ends; the
 * fragment is queued in the library's blocks of up to 256 KB, never copied
 * into one buffer. The stream errors with a TextweaveError as toHtml throws
 * one.
 */
export function toHtmlStream(options?: Options): TransformStream<string | Uint8Array, Uint8Array>;

/**
 * The whole page of text, as the program's --page and --template write
 * it: the built-in frame, an HTML5 document with the title, lang, the
 * style sheets and the fragment as its body (after its table of contents
 * with toc), or the frame of template. A string gives a string, a
 * Uint8Array a Uint8Array. Throws a TextweaveError as toHtml does, and of
 * code TEXTWEAVE_ERROR_TEMPLATE for a template that names an unknown
 * placeholder or places {{body}} other than once, TEXTWEAVE_ERROR_LANG
 * for a lang that is no language tag and TEXTWEAVE_ERROR_CSS for an
 * address that is empty or holds a control character; a TypeError for
 * options of another type (css a single string among them).
 */
export function toPage(text: string, options?: PageOptions): string;
export function toPage(text: Uint8Array, options?: PageOptions): Uint8Array;
export function toPage(text: string | Uint8Array, options?: PageOptions): string | Uint8Array;
 * A place where the text almost follows a convention and comes out
 * otherwise than its author may have meant, as check finds it. Lines end
 * at "\n" alone, as the library reads them (a "\r" before it is part of
 * its line).
 */
export interface Diagnostic {
    /** The line, from 1. */
    line: number;
    /** The column, from 1, in bytes of the line's UTF-8: as the C library
     * and the program give it (FILE:LINE:COLUMN), and as an editor that
     * counts bytes places it. */
    column: number;
    /** What almost formed, one of the codes that textweave(3) lists, such
     * as "underline-length"; the same from release to release. */
    code: string;
    /** What was found and the fix, in plain words. */
    message: string;
}

/** A Diagnostic of a string, which also tells where the place is in it. */
export interface StringDiagnostic extends Diagnostic {
    /** The column, from 1, in UTF-16 units of the line: the place is the
     * string's unit at the line's start + columnUtf16 - 1, as a textarea's
     * setSelectionRange and editors that count JavaScript's units take it
     * (a character past U+FFFF takes two). */
    columnUtf16: number;
}

/**
 * The diagnostics of text, converted with options as toHtml converts it:
 * the places where it almost follows a convention, in the order of their
 * places (line, then column), none when there is none. A string is checked
 * as UTF-8 and its diagnostics also give columnUtf16. Throws as toHtml
 * does.
 */
export function check(text: string, options?: Options): StringDiagnostic[];
export function check(text: Uint8Array, options?: Options): Diagnostic[];
export function check(text: string | Uint8Array, options?: Options): Diagnostic[];

/** The library's version, "major.minor.patch". */
export const version: string;
