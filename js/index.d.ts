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
}

/** The errors that the functions throw: an Error with the library's message
 * (an unknown option's name after it), and the library's name for it; or,
 * with code TEXTWEAVE_ERROR_STRING_TOO_LONG, the package's own, for a
 * string's fragment longer than the JavaScript engine's longest string
 * (in Node.js, buffer.constants.MAX_STRING_LENGTH units). */
export interface TextweaveError extends Error {
    code: "TEXTWEAVE_ERROR_MEMORY" | "TEXTWEAVE_ERROR_OPTION" | "TEXTWEAVE_ERROR_ARGUMENT"
        | "TEXTWEAVE_ERROR_STRING_TOO_LONG";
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
