/* SPDX-License-Identifier: MIT */
/* Frames: the built-in one, and those of templates. */
#include <stdlib.h>
#include <string.h>

#include "bytes.h"
#include "pages.h"

/* A frame being made: its text as a store, gathered into one at the end,
 * and its pieces. */
struct making {
    struct store text;
    struct pages_piece *pieces;
    size_t count, room;
    int error;
};

static void add_piece(struct making *m, enum pages_part part, size_t at, size_t length)
{
    if (m->error)
        return;
    if (m->count == m->room) {
        size_t room = m->room ? 2 * m->room : 16;
        struct pages_piece *larger = realloc(m->pieces, room * sizeof *larger);
        if (!larger) {
            m->error = TEXTWEAVE_ERROR_MEMORY;
            return;
        }
        m->pieces = larger;
        m->room = room;
    }
    m->pieces[m->count].part = part;
    m->pieces[m->count].at = at;
    m->pieces[m->count].length = length;
    ++m->count;
}

/* Appends text to the frame's, as a literal piece or to the one before. */
static void add_text(struct making *m, const char *bytes, size_t length, int escaped)
{
    if (m->error || length == 0)
        return;
    size_t at = m->text.length;
    struct sink s = store_sink(&m->text);
    m->error = escaped ? put_escaped(&s, bytes, length) : store_put(&m->text, bytes, length);
    if (m->error)
        return;
    struct pages_piece *last = m->count ? &m->pieces[m->count - 1] : NULL;
    if (last && last->part == PAGES_LITERAL && last->at + last->length == at)
        last->length += m->text.length - at;
    else
        add_piece(m, PAGES_LITERAL, at, m->text.length - at);
}

#define ADD(m, literal) add_text(m, literal, sizeof literal - 1, 0)

static int gather_text(void *self, const char *bytes, size_t length)
{
    char **at = self;
    memcpy(*at, bytes, length);
    *at += length;
    return 0;
}

/* The frame made, or the error that stopped it, with what was made freed. */
static int finish(struct making *m, struct pages_frame *frame)
{
    memset(frame, 0, sizeof *frame);
    if (!m->error) {
        frame->text = malloc(m->text.length ? m->text.length : 1);
        if (!frame->text)
            m->error = TEXTWEAVE_ERROR_MEMORY;
    }
    if (m->error) {
        free(frame->text);
        frame->text = NULL;
        free(m->pieces);
        store_free(&m->text);
        return m->error;
    }
    char *at = frame->text;
    struct sink s = {gather_text, &at};
    store_write(&m->text, &s);
    frame->length = m->text.length;
    store_free(&m->text);
    frame->pieces = m->pieces;
    frame->count = m->count;
    for (size_t i = 0; i < m->count; ++i)
        frame->contents |= m->pieces[i].part == PAGES_CONTENTS;
    return 0;
}

int pages_frame_standard(struct pages_frame *frame, struct pages_text lang, const struct pages_text *css, size_t ncss)
{
    struct making m = {{NULL, NULL, 0}, NULL, 0, 0, 0};
    ADD(&m, "<!DOCTYPE html>\n<html");
    if (lang.bytes) {
        ADD(&m, " lang=\"");
        add_text(&m, lang.bytes, lang.length, 1);
        ADD(&m, "\"");
    }
    ADD(&m, ">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
    add_piece(&m, PAGES_TITLE, 0, 0);
    ADD(&m, "</title>\n");
    for (size_t i = 0; i < ncss; ++i) {
        ADD(&m, "<link rel=\"stylesheet\" href=\"");
        add_text(&m, css[i].bytes, css[i].length, 1);
        ADD(&m, "\">\n");
    }
    ADD(&m, "</head>\n<body>\n");
    add_piece(&m, PAGES_BODY, 0, 0);
    ADD(&m, "</body>\n</html>\n");
    return finish(&m, frame);
}

static int is_name_byte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

/* The placeholder that opens at p, "{{", before end: its length, and its
 * name's bytes in *name and *namelength; 0 when it is no placeholder. */
static size_t placeholder_at(const char *p, const char *end, const char **name, size_t *namelength)
{
    const char *q = p + 2;
    while (q < end && *q == ' ')
        ++q;
    *name = q;
    while (q < end && is_name_byte(*q))
        ++q;
    *namelength = (size_t)(q - *name);
    while (q < end && *q == ' ')
        ++q;
    if (*namelength == 0 || end - q < 2 || q[0] != '}' || q[1] != '}')
        return 0;
    return (size_t)(q + 2 - p);
}

static const struct {
    const char *name;
    enum pages_part part;
} placeholders[] = {
    {"title", PAGES_TITLE},
    {"body", PAGES_BODY},
    {"toc", PAGES_CONTENTS},
    {"source", PAGES_SOURCE},
};

int pages_frame_template(struct pages_frame *frame, const char *text, size_t length,
                         struct pages_template_error *error)
{
    struct making m = {{NULL, NULL, 0}, NULL, 0, 0, 0};
    const char *p = text, *end = text + length, *run = text;
    size_t line = 1, bodies = 0;
    memset(error, 0, sizeof *error);
    while (p < end && !m.error) {
        const char *brace = p;
        while (brace + 1 < end && !(brace[0] == '{' && brace[1] == '{'))
            ++brace;
        for (const char *q = p; q < brace; ++q)
            line += *q == '\n';
        if (brace + 1 >= end)
            break;
        const char *name;
        size_t namelength, n = placeholder_at(brace, end, &name, &namelength);
        if (n == 0) {
            p = brace + 1;
            continue;
        }
        size_t k = 0;
        while (k < sizeof placeholders / sizeof placeholders[0] &&
               !(strlen(placeholders[k].name) == namelength && memcmp(placeholders[k].name, name, namelength) == 0))
            ++k;
        if (k == sizeof placeholders / sizeof placeholders[0] ||
            (placeholders[k].part == PAGES_BODY && bodies > 0)) {
            error->what = k == sizeof placeholders / sizeof placeholders[0] ? "unknown placeholder" : "a second {{body}}";
            error->line = line;
            error->at = (size_t)(brace - text);
            error->length = n;
            m.error = PAGES_ERROR_TEMPLATE;
            break;
        }
        bodies += placeholders[k].part == PAGES_BODY;
        add_text(&m, run, (size_t)(brace - run), 0);
        add_piece(&m, placeholders[k].part, 0, 0);
        p = run = brace + n;
    }
    add_text(&m, run, (size_t)(end - run), 0);
    if (!m.error && bodies == 0) {
        error->what = "no {{body}}";
        error->line = line;
        m.error = PAGES_ERROR_TEMPLATE;
    }
    return finish(&m, frame);
}

void pages_frame_free(struct pages_frame *frame)
{
    free(frame->text);
    free(frame->pieces);
    memset(frame, 0, sizeof *frame);
}

static int is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int pages_is_language_tag(struct pages_text tag)
{
    const char *p = tag.bytes, *end = p + tag.length;
    if (!p || p == end || !is_letter(*p))
        return 0;
    while (p < end) {
        const char *subtag = p;
        while (p < end && (is_letter(*p) || (*p >= '0' && *p <= '9')))
            ++p;
        if (p == subtag || p - subtag > 8)
            return 0;
        if (p < end && (*p != '-' || ++p == end))
            return 0;
    }
    return 1;
}

int pages_is_address(struct pages_text address)
{
    const unsigned char *p = (const unsigned char *)address.bytes, *end = p + address.length;
    if (!p || p == end)
        return 0;
    while (p < end) {
        size_t n = *p == '\t' || *p == '\n' || *p == '\f' || *p == '\r' ? 0 : allowed_character(p, end);
        if (n == 0)
            return 0;
        p += n;
    }
    return 1;
}
