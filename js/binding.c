// SPDX-License-Identifier: MIT
// What index.js calls beside the C interface: a conversion that hands the
// fragment's blocks to JavaScript as they are written, and tables of
// contents and pages (pages/pages.h) gathered into a new buffer.
#include <emscripten.h>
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
        struct pages_request request = {options, p->contents, p->page ? &frame : NULL, p->title, p->source};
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
