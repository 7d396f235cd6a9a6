// SPDX-License-Identifier: MIT
// What index.js calls beside the C interface: a conversion that hands the
// fragment's blocks to JavaScript as they are written, and a check that
// hands it the diagnostics with their columns in UTF-16 units.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <emscripten.h>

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
