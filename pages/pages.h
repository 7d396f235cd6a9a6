/* SPDX-License-Identifier: MIT */
/*
 * Pages: a fragment with a table of contents of its headings, or a whole
 * page around it, in the built-in frame or in a template of the author's.
 * One unit of C for the program, the Python extension and the WebAssembly
 * module, over textweave.h alone: it reads the fragment that the library
 * writes, never the library's insides.
 *
 * A table of contents and a title from the first heading are known only
 * once the headings have been written, and the page shows them before the
 * body: the fragment is held while it is converted, and written after
 * them (a page's title alone is known at its heading, and the page flows
 * out from there). Past a bound of memory given by the caller, the input
 * is converted again instead, once for each part of the page that needs
 * the headings, and the parts are written as those conversions go.
 */
#ifndef TEXTWEAVE_PAGES_H
#define TEXTWEAVE_PAGES_H

#include <stddef.h>

#include "textweave.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes: length of them at bytes; bytes NULL for none (not an empty one). */
struct pages_text {
    const char *bytes;
    size_t length;
};

/* What a frame holds, in order: its own bytes, and the places of the
 * title, the body, the table of contents and the source's name. */
enum pages_part { PAGES_LITERAL, PAGES_TITLE, PAGES_BODY, PAGES_CONTENTS, PAGES_SOURCE };

struct pages_piece {
    enum pages_part part;
    size_t at, length; /* a literal's bytes in the frame's text */
};

/* The page around a fragment: its text (malloc's) and its pieces. A frame
 * has exactly one body. */
struct pages_frame {
    char *text;
    size_t length;
    struct pages_piece *pieces;
    size_t count;
    int contents; /* it places the table of contents itself */
};

/*
 * The built-in frame: the HTML5 doctype, html (with lang="TAG" when lang
 * is given), a head of the character set, the viewport, the title and a
 * link to each of the ncss style sheets, in order, then the body. lang and
 * the addresses are escaped as attribute values; pages_is_language_tag and
 * pages_is_address tell which a surface takes. Returns 0 or
 * TEXTWEAVE_ERROR_MEMORY.
 */
int pages_frame_standard(struct pages_frame *frame, struct pages_text lang, const struct pages_text *css, size_t ncss);

/* Why a template is no frame: what is wrong, on which line (from 1), and
 * the bytes of the template that are wrong (a placeholder as written). */
struct pages_template_error {
    const char *what; /* "unknown placeholder", "no {{body}}", "a second {{body}}" */
    size_t line;
    size_t at, length;
};

/* Errors of pages_frame_template. */
#define PAGES_ERROR_TEMPLATE (-100)

/*
 * A frame from the length bytes of a template: the template's text, in
 * which {{title}}, {{body}}, {{toc}} and {{source}} (spaces allowed inside
 * the braces, as {{ title }}) are placeholders; any other name of letters,
 * digits, '_' and '-' between double braces is an unknown placeholder.
 * Double braces around anything else are text. The body is placed once.
 * Returns 0, TEXTWEAVE_ERROR_MEMORY, or PAGES_ERROR_TEMPLATE with *error
 * telling why.
 */
int pages_frame_template(struct pages_frame *frame, const char *text, size_t length,
                         struct pages_template_error *error);

/* Frees what a frame holds; a frame of zeros, or one freed, is allowed. */
void pages_frame_free(struct pages_frame *frame);

/* Whether the bytes are a language tag as lang takes one: subtags of 1 to
 * 8 ASCII letters and digits joined by '-', the first of letters. */
int pages_is_language_tag(struct pages_text tag);

/* Whether the bytes may be written as an address: not empty, valid UTF-8,
 * no control character. */
int pages_is_address(struct pages_text address);

/* What to make of the input. */
struct pages_request {
    unsigned options;                 /* the library's options word */
    int contents;                     /* a table of contents (it adds TEXTWEAVE_HEADING_IDS) */
    const struct pages_frame *frame;  /* a whole page in this frame; NULL for a fragment */
    struct pages_text title;          /* the page's title as given; NULL for the first heading's */
    struct pages_text source;         /* the name of the input's file, or NULL for none */
    /* Where the input's diagnostics go, each once and in order however
     * often the input is converted, as textweave_convert_reporting hands
     * them; NULL for none. */
    textweave_report_fn *report;
    void *report_context;
};

/*
 * Converts the whole input, with options, into write(context, ...), as
 * textweave_convert_with does, and gives what the conversion gave; with
 * report not NULL, handing it the diagnostics as
 * textweave_convert_reporting does. With keep not NULL, it may hand the
 * blocks to keep(context, ...) instead, as textweave_convert_keeping does,
 * for pages_write to hold them without a copy. It may be called again:
 * each call converts the same input from its start.
 */
typedef int pages_convert_fn(void *input, unsigned options, textweave_write_fn *write, textweave_keep_fn *keep,
                             void *context, textweave_report_fn *report, void *report_context);

/* Holding everything, whatever its size. */
#define PAGES_HOLD_ALL ((size_t)-1)

/*
 * Writes what request asks for to write, in blocks: the fragment that
 * convert(input, ...) makes, with a table of contents at its top, or in
 * its frame; converted once, its fragment and headings held up to hold
 * bytes, and past that converted again for each part. The contents are a
 * nav of nested lists of links to the headings that have text; none when
 * there is none. The title is the one given, else the text of the first
 * heading that has any, else the source's last name, else "Untitled";
 * what is given is escaped. Gives 0, TEXTWEAVE_ERROR_MEMORY, what convert
 * gave, or write's nonzero return. Nothing is written before the first
 * conversion has ended, but for a page without contents whose title,
 * before its body, the first heading with text gives: the page flows out
 * from there as it is converted; and but for a fragment and headings that
 * pass hold, which are written as each part's conversion goes.
 */
int pages_write(const struct pages_request *request, pages_convert_fn *convert, void *input, size_t hold,
                textweave_write_fn *write, void *context);

/* The bytes to hold for an input of size bytes: four times its size and
 * 4 MiB, so that with the library's own memory a page keeps within eight
 * times its input and 16 MiB. */
size_t pages_hold_for(size_t size);

/*
 * An input of pages_write: text in memory, converted again as often as
 * asked (pages_convert_text, its input a struct pages_text); or a file
 * descriptor (pages_convert_fd, its input a struct pages_fd), each
 * conversion after the first from where the first started, once fstat
 * finds the file as it was then: its size and times, else
 * TEXTWEAVE_ERROR_CHANGED. A descriptor that is no regular file can be
 * converted once only: its input's hold is PAGES_HOLD_ALL (pages_fd_hold).
 */
int pages_convert_text(void *text, unsigned options, textweave_write_fn *write, textweave_keep_fn *keep,
                       void *context, textweave_report_fn *report, void *report_context);

struct pages_fd {
    int fd;
    unsigned flags;  /* textweave_convert_fd's */
    int converted;   /* conversions so far */
    long long start; /* the offset of the first */
    long long size, modified, changed; /* as fstat found them then, in ns */
};
int pages_convert_fd(void *input, unsigned options, textweave_write_fn *write, textweave_keep_fn *keep,
                     void *context, textweave_report_fn *report, void *report_context);

/* What pages_write may hold for the file at fd: pages_hold_for its size,
 * or PAGES_HOLD_ALL for one that cannot be read again (not a regular file,
 * a file whose size reads as 0, a descriptor that fstat or lseek refuses). */
size_t pages_fd_hold(int fd);

#ifdef __cplusplus
}
#endif

#endif
