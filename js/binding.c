// SPDX-License-Identifier: MIT
// What index.js calls beside the C interface: a conversion that hands the
// fragment's blocks to JavaScript as they are written, tables of contents
// and pages (pages/pages.h) gathered into a new buffer, and a check that
// hands it the diagnostics with their columns in UTF-16 units.
#include <emscripten.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "pages.h"
#include "sinks.h"
#include "textweave.h"

// The block is copied out by the write function that index.js set on the
// module for the conversion; it returns 0 to go on.
EM_JS(int, textweave_js_write, (void *context, const char *bytes, size_t length),
      { return Module.textweaveWrite(context, bytes, length); })

static int write_block(void *context, const char *bytes, size_t length)
{
    return textweave_js_write(context, bytes, length);
}

// textweave_convert_with into the module's write function.
EMSCRIPTEN_KEEPALIVE int textweave_js_convert(const char *text, size_t length, unsigned options, void *context)
{
    return textweave_convert_with(text, length, options, write_block, context);
}

// What index.js asks of a table of contents or a page, as it writes it in
// the module's memory: each pages_text's bytes NULL for none; css an array
// of ncss of them.
struct js_page {
    int contents;
    int page;
    struct pages_text title, source, lang, template_text;
    const struct pages_text *css;
    size_t ncss;
};

// Errors of textweave_js_page beside the library's: a language tag or an
// address of a style sheet that is none (its index in *where).
#define JS_ERROR_LANG (-201)
#define JS_ERROR_CSS (-202)

// The fragment with its contents, or the page, in a new buffer (freed with
// free) ended by a NUL, its length in *html_length; NULL on an error, whose
// code is in *error: the library's, PAGES_ERROR_TEMPLATE with *template_error
// telling why, or JS_ERROR_LANG or JS_ERROR_CSS (the address's index in
// template_error->at).
EMSCRIPTEN_KEEPALIVE char *textweave_js_page(const char *text, size_t length, unsigned options, const struct js_page *p,
                                             size_t *html_length, int *error,
                                             struct pages_template_error *template_error)
{
    struct pages_frame frame;
    memset(&frame, 0, sizeof frame);
    memset(template_error, 0, sizeof *template_error);
    int e = 0;
    if (p->page && p->template_text.bytes) {
        e = pages_frame_template(&frame, p->template_text.bytes, p->template_text.length, template_error);
    } else if (p->page) {
        if (p->lang.bytes && !pages_is_language_tag(p->lang))
            e = JS_ERROR_LANG;
        for (size_t i = 0; e == 0 && i < p->ncss; ++i) {
            if (!pages_is_address(p->css[i])) {
                e = JS_ERROR_CSS;
                template_error->at = i;
            }
        }
        if (e == 0)
            e = pages_frame_standard(&frame, p->lang, p->css, p->ncss);
    }
    struct gathered out = {NULL, 0, length + length / 8 + 1024};
    if (e == 0) {
        struct pages_request request = {options, p->contents, p->page ? &frame : NULL, p->title, p->source,
                                        NULL, NULL};
        struct pages_text input = {text, length};
        e = pages_write(&request, pages_convert_text, &input, PAGES_HOLD_ALL, gather, &out);
    }
    if (e == 0)
        e = gather_end(&out);
    pages_frame_free(&frame);
    *error = e;
    if (e != 0) {
        free(out.bytes);
        return NULL;
    }
    *html_length = out.length;
    return out.bytes;
}

// The diagnostic goes to the report function that index.js set on the
// module for the check, with its line, its column in bytes and its column
// in UTF-16 units, of the character that holds its byte (-1 where the
// line's bytes before it are not UTF-8), all from 1; it returns 0 to go
// on. The numbers are doubles, which hold them
// exactly, as JavaScript's numbers are.
EM_JS(int, textweave_js_report,
      (void *context, double line, double column, double column_utf16, const char *code, const char *message),
      { return Module.textweaveReport(context, line, column, column_utf16, code, message); })

// textweave_js_utf16_length of utf16.c.
ptrdiff_t textweave_js_utf16_length(const uint8_t *bytes, size_t length);

// The text being checked, and the start of the line of the last
// diagnostic: the places come in order, so each line is looked for once.
struct checked_text {
    const char *text;
    size_t length;
    unsigned long long line; // whose start is known, from 1
    size_t start;
    void *context;
};

static int report_diagnostic(void *context, const textweave_diagnostic *d)
{
    struct checked_text *t = context;
    if (d->line < t->line) {
        t->line = 1;
        t->start = 0;
    }
    while (t->line < d->line) {
        const char *end = memchr(t->text + t->start, '\n', t->length - t->start);
        if (!end)
            break;
        t->start = (size_t)(end - t->text) + 1;
        t->line++;
    }
    const uint8_t *line = (const uint8_t *)t->text + t->start;
    size_t before = d->column - 1 < t->length - t->start ? (size_t)d->column - 1 : t->length - t->start;
    // A column that the rule counted in bytes may fall inside a character
    // of several: its units are those before that character.
    while (before > 0 && before < t->length - t->start && (line[before] & 0xC0) == 0x80)
        before--;
    ptrdiff_t units = textweave_js_utf16_length(line, before);
    return textweave_js_report(t->context, (double)d->line, (double)d->column, units < 0 ? -1.0 : (double)units + 1,
                               d->code, d->message);
}

// textweave_check into the module's report function.
EMSCRIPTEN_KEEPALIVE int textweave_js_check(const char *text, size_t length, unsigned options, void *context)
{
    struct checked_text t = {text, length, 1, 0, context};
    return textweave_check(text, length, options, report_diagnostic, &t);
}
