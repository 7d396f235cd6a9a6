/* SPDX-License-Identifier: MIT */
/*
 * textweave: plain text written with a few light conventions (blank lines,
 * indentation, column alignment, underlines, markup words) to an HTML
 * fragment, the same bytes that the textweave program writes.
 *
 * Every function here is thread-safe: each conversion has state of its own,
 * and conversions may run in as many threads at once as are wanted. None
 * keeps anything between calls. Out of memory is an error that a function
 * gives back, never an abort; what a conversion had allocated is freed.
 */
#ifndef TEXTWEAVE_H
#define TEXTWEAVE_H

#include <stddef.h>

#include "textweave_version.h"

#if defined(__GNUC__)
#define TEXTWEAVE_EXPORT __attribute__((visibility("default")))
#else
#define TEXTWEAVE_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Errors. The conversions give 0 when all went well, one of these, or the
 * write function's own nonzero return. A write function should therefore
 * stop with a positive value (an errno value, say) to tell its own errors
 * apart from these. textweave_error_message gives a short text for each.
 */
#define TEXTWEAVE_ERROR_MEMORY (-1)   /* memory ran out */
#define TEXTWEAVE_ERROR_READ (-2)     /* a read of the file descriptor failed; errno tells why */
#define TEXTWEAVE_ERROR_CHANGED (-3)  /* a regular file changed while it was converted */
#define TEXTWEAVE_ERROR_OPTION (-4)   /* an options or flags word holds a bit that this version does not know */
#define TEXTWEAVE_ERROR_ARGUMENT (-5) /* no write function, or no text with a length above 0 */
/* The name of TEXTWEAVE_ERROR_CHANGED in version 1.0, when only a file that
 * got shorter was told. */
#define TEXTWEAVE_ERROR_SHRANK TEXTWEAVE_ERROR_CHANGED

/*
 * Options of the conversions that take an options word, as bits to be or-ed
 * together; 0 converts as the functions without one do. A bit that this
 * version does not know makes the conversion fail with
 * TEXTWEAVE_ERROR_OPTION before it reads anything, so that a program built
 * against a later version learns that the library cannot do what it asks.
 */
/* Columns are characters as a terminal shows them (UTF-8; East Asian wide
 * characters take two, combining marks none), not bytes. */
#define TEXTWEAVE_CHARACTER_COLUMNS (1u << 0)
/* An address is written as a link or an image source only when it has no
 * scheme or an allowed one (http, https, ftp, mailto in any case;
 * data:image/png, gif, jpeg or webp for images); any other link or image is
 * written as typed, as text. The scheme is what precedes the first ':' that
 * comes before any '/', '?' or '#'. */
#define TEXTWEAVE_SAFE_LINKS (1u << 1)
/* Every heading has an id made from its text: its letters and digits, of
 * every script, lowered, each other run of characters one '-' ("section"
 * when none is left), the first "-N" that is free added when another
 * heading of the fragment took it. Since 1.2. */
#define TEXTWEAVE_HEADING_IDS (1u << 2)
/* Every block element but a table cell (p, h1 to h3, ul, ol, li,
 * blockquote, table, tr) names in data-line="N" the line of the input,
 * from 1, where its text starts. Since 1.2. */
#define TEXTWEAVE_SOURCE_LINES (1u << 3)

/*
 * Takes the next block of the fragment: length bytes at bytes, length at
 * least 1; the bytes are valid only during the call. Returns 0 to go on, or
 * nonzero to stop the conversion at once, which then gives that value.
 * context is what the caller passed to the conversion.
 */
typedef int textweave_write_fn(void *context, const char *bytes, size_t length);

/*
 * Converts the length bytes at text, any bytes, NUL bytes included, and
 * hands the fragment to write in blocks, in order. text is only read, and
 * may be NULL when length is 0. Gives 0, TEXTWEAVE_ERROR_MEMORY,
 * TEXTWEAVE_ERROR_ARGUMENT (write NULL, or text NULL with length above 0),
 * or the nonzero return of write, after which write is not called again.
 * What was handed on before an error stays handed on.
 */
TEXTWEAVE_EXPORT int textweave_convert(const char *text, size_t length, textweave_write_fn *write, void *context);

/* textweave_convert with options (TEXTWEAVE_CHARACTER_COLUMNS, ...); it also
 * gives TEXTWEAVE_ERROR_OPTION, before anything is written. Since 1.1. */
TEXTWEAVE_EXPORT int textweave_convert_with(const char *text, size_t length, unsigned options,
                                            textweave_write_fn *write, void *context);

/* Flags of textweave_convert_fd: how fd is read. */
#define TEXTWEAVE_READ_WHOLE 1u /* read all of fd, even a regular file, before converting any of it */

/*
 * Converts what can be read from the file descriptor fd, from where it
 * stands to its end, and hands the fragment to write as textweave_convert
 * does. A regular file is read through once first, so that a read error
 * shows before anything is written, then read again in blocks as it is
 * converted, and only blocks still in use are held in memory; anything
 * else (a pipe, a terminal, a socket, a file whose size reads as 0 as in
 * /proc), and a regular file with TEXTWEAVE_READ_WHOLE, is read whole
 * first. fd is neither closed nor left at a defined offset. Gives 0,
 * TEXTWEAVE_ERROR_MEMORY, TEXTWEAVE_ERROR_READ (errno then holds the error
 * of the read; a negative fd is EBADF), TEXTWEAVE_ERROR_CHANGED (a regular
 * file whose size is not 0 changed while it was read: its size, or its times
 * of change, differ from what they were before, or it held fewer or more
 * bytes the second time it was read),
 * TEXTWEAVE_ERROR_OPTION (a flag bit other than TEXTWEAVE_READ_WHOLE),
 * TEXTWEAVE_ERROR_ARGUMENT (write NULL), or the nonzero return of write.
 * After a read error nothing has been written, unless a regular file failed
 * only when read the second time: what was written by then is the
 * beginning of the fragment of the whole file.
 */
TEXTWEAVE_EXPORT int textweave_convert_fd(int fd, unsigned flags, textweave_write_fn *write, void *context);

/* textweave_convert_fd with options, as textweave_convert_with. Since 1.1. */
TEXTWEAVE_EXPORT int textweave_convert_fd_with(int fd, unsigned flags, unsigned options, textweave_write_fn *write,
                                               void *context);

/*
 * Diagnostics: the places where the text almost follows a convention and
 * comes out otherwise than its author may have meant: an underline one
 * short of its title, text under a gap of a table's separator, a markup
 * word that touches its text, a list marker without its space. Each is
 * found by the rule that decides, and names its place, a code that stays
 * the same from release to release, and a message in plain words that
 * names the fix. textweave(3) lists the codes. Since 1.2.
 */
typedef struct textweave_diagnostic {
    unsigned long long line;   /* from 1 */
    /* From 1, in bytes of the line as it stands in the input, whatever the
     * columns option counts; the message may name a column as its rule
     * counts it. */
    unsigned long long column;
    const char *code;    /* such as "underline-length" */
    const char *message; /* one line of UTF-8, without a full stop at its end */
} textweave_diagnostic;

/*
 * Takes one diagnostic, valid only during the call. Returns 0 to go on, or
 * nonzero to stop the conversion, which then gives that value (as a write
 * function's). context is what the caller passed for it.
 */
typedef int textweave_report_fn(void *context, const textweave_diagnostic *diagnostic);

/*
 * Reports the diagnostics of the length bytes at text, converted with
 * options, to report, in the order of their places (line, then column),
 * each place and code once, and writes nothing. Gives 0,
 * TEXTWEAVE_ERROR_MEMORY, TEXTWEAVE_ERROR_OPTION, TEXTWEAVE_ERROR_ARGUMENT
 * (report NULL, or text NULL with length above 0), or the nonzero return
 * of report. Since 1.2.
 */
TEXTWEAVE_EXPORT int textweave_check(const char *text, size_t length, unsigned options, textweave_report_fn *report,
                                     void *context);

/*
 * textweave_convert_with, reporting the diagnostics to report, with
 * report_context, as the conversion goes: those of each part of the text
 * once that part is converted, in the order of their places, before or
 * after its HTML reaches write. The fragment is the same bytes as without
 * them. Either function may be NULL, to write nothing or report nothing,
 * but not both (TEXTWEAVE_ERROR_ARGUMENT). Since 1.2.
 */
TEXTWEAVE_EXPORT int textweave_convert_reporting(const char *text, size_t length, unsigned options,
                                                 textweave_write_fn *write, void *context,
                                                 textweave_report_fn *report, void *report_context);

/* textweave_convert_fd_with, reporting as textweave_convert_reporting.
 * Since 1.2. */
TEXTWEAVE_EXPORT int textweave_convert_fd_reporting(int fd, unsigned flags, unsigned options,
                                                    textweave_write_fn *write, void *context,
                                                    textweave_report_fn *report, void *report_context);

/*
 * Takes the next block of the fragment to keep: length bytes (at least 1)
 * at block, memory of malloc's that is the function's from the call on,
 * whatever it returns, to free with free. Returns 0 to go on, or nonzero
 * to stop the conversion, as a write function's. Since 1.2.
 */
typedef int textweave_keep_fn(void *context, char *block, size_t length);

/*
 * textweave_convert_reporting, handing the fragment's blocks to keep
 * (not NULL) instead of to a write function, for a caller that holds the
 * fragment: the blocks are the library's own, given away, and not copied.
 * report may be NULL. Since 1.2.
 */
TEXTWEAVE_EXPORT int textweave_convert_keeping(const char *text, size_t length, unsigned options,
                                               textweave_keep_fn *keep, void *context,
                                               textweave_report_fn *report, void *report_context);

/* textweave_convert_fd_reporting, keeping as textweave_convert_keeping.
 * Since 1.2. */
TEXTWEAVE_EXPORT int textweave_convert_fd_keeping(int fd, unsigned flags, unsigned options,
                                                  textweave_keep_fn *keep, void *context,
                                                  textweave_report_fn *report, void *report_context);

/*
 * Converts the length bytes at text into a new buffer: the fragment,
 * followed by a NUL byte, its length without the NUL stored in
 * *html_length when html_length is not NULL. The caller frees it with
 * textweave_free (or free). Gives NULL when memory ran out, or when text is
 * NULL and length above 0.
 */
TEXTWEAVE_EXPORT char *textweave_to_html(const char *text, size_t length, size_t *html_length);

/*
 * textweave_to_html with options. Gives NULL on an error, whose code
 * (TEXTWEAVE_ERROR_MEMORY, _OPTION or _ARGUMENT) is stored in *error when
 * error is not NULL; *error is 0 when it gives a buffer. Since 1.1.
 */
TEXTWEAVE_EXPORT char *textweave_to_html_with(const char *text, size_t length, unsigned options,
                                              size_t *html_length, int *error);

/* Frees a buffer from textweave_to_html; NULL is allowed. */
TEXTWEAVE_EXPORT void textweave_free(char *html);

/* The version of the library, as "major.minor.patch": TEXTWEAVE_VERSION_STRING of the build. */
TEXTWEAVE_EXPORT const char *textweave_version(void);

/*
 * A short text, in English and without a full stop, for a value that a
 * conversion gave: 0, one of the errors above, or a write function's own
 * (any other value). The string is static: never to be freed. Since 1.1.
 */
TEXTWEAVE_EXPORT const char *textweave_error_message(int code);

#ifdef __cplusplus
}
#endif

#endif
