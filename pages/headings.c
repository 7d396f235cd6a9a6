/* SPDX-License-Identifier: MIT */
#include "headings.h"
#include "next_line.h"

#include <stdlib.h>
#include <string.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

/* Where the scan stands: at the start of a line, in a line that holds no
 * heading, in a heading's text, or in a tag's name, between its
 * attributes, in an attribute's name, after its "=", or in its value. A
 * heading's opening tag always opens a line, so outside headings the scan
 * looks at the start of each line alone. The state of zeros is the
 * fragment's start, which is a line's. */
enum { at_line, in_line, in_text, in_name, in_attributes, in_attribute_name, after_equals, in_value };

/* What the tag being read is to the scan. */
enum { other_tag, heading_open, heading_close, image };

/* What the value being read is to the scan. */
enum { skipped_value, id_value, text_value };

static int put(const struct sink *s, const char *bytes, size_t length)
{
    return s ? sink_put(s, bytes, length) : 0;
}

#define PUT(s, literal) put(s, literal, sizeof literal - 1)

/* Begins the entry of the heading open in the contents, at its first text:
 * closes the entry before it, or opens a list inside it, as its level
 * asks. A heading less deep than the list's first keeps to that list, and
 * one between the levels of two open lists joins the inner one. */
static int begin_entry(struct headings *h)
{
    const struct sink *s = h->contents;
    int level = h->level, e = 0;
    if (h->depth == 0) {
        e = PUT(s, "<nav>\n<ul>\n");
        h->levels[h->depth++] = level;
    } else if (level > h->levels[h->depth - 1]) {
        e = PUT(s, "\n<ul>\n");
        h->levels[h->depth++] = level;
    } else {
        e = PUT(s, "</li>\n");
        while (!e && h->depth > 1 && level < h->levels[h->depth - 1]) {
            if (level > h->levels[h->depth - 2]) {
                h->levels[h->depth - 1] = level;
                break;
            }
            e = PUT(s, "</ul>\n</li>\n");
            --h->depth;
        }
        if (h->depth == 1 && level < h->levels[0])
            h->levels[0] = level;
    }
    if (!e)
        e = PUT(s, "<li><a href=\"#");
    if (!e)
        e = put(s, h->id, h->idlength);
    if (!e)
        e = PUT(s, "\">");
    return e;
}

/* Text of the heading open: runs of spaces made one, none at its start. */
static int heading_text(struct headings *h, const char *p, const char *end)
{
    while (p < end) {
        if (*p == ' ') {
            h->space = h->started;
            ++p;
            continue;
        }
        const char *word = p;
        while (p < end && *p != ' ')
            ++p;
        int e = 0;
        if (!h->started) {
            h->started = 1;
            h->space = 0;
            if (h->contents)
                e = begin_entry(h);
            h->intitle = h->title && !h->titled;
        }
        const struct sink *title = h->intitle ? h->title : NULL;
        if (!e && h->space) {
            e = put(h->contents, " ", 1);
            if (!e)
                e = put(title, " ", 1);
        }
        h->space = 0;
        if (!e)
            e = put(h->contents, word, (size_t)(p - word));
        if (!e)
            e = put(title, word, (size_t)(p - word));
        if (e)
            return e;
    }
    return 0;
}

static int keep_id(struct headings *h, const char *bytes, size_t length)
{
    if (!h->contents)
        return 0;
    if (length > h->idroom - h->idlength) {
        size_t room = h->idroom ? h->idroom : 64;
        while (length > room - h->idlength)
            room *= 2;
        char *larger = realloc(h->id, room);
        if (!larger)
            return TEXTWEAVE_ERROR_MEMORY;
        h->id = larger;
        h->idroom = room;
    }
    memcpy(h->id + h->idlength, bytes, length);
    h->idlength += length;
    return 0;
}

/* The tag's name has been read: what is it to the scan? */
static void named(struct headings *h)
{
    int heading = h->namelength == 2 && h->name[0] == 'h' && h->name[1] >= '1' && h->name[1] <= '3';
    h->tag = other_tag;
    if (heading && !h->closing && h->level == 0) {
        h->tag = heading_open;
        h->level = h->name[1] - '0';
        h->started = h->space = h->intitle = 0;
        h->idlength = 0;
    } else if (heading && h->closing && h->level == h->name[1] - '0') {
        h->tag = heading_close;
    } else if (h->level && !h->closing && h->namelength == 3 && memcmp(h->name, "img", 3) == 0) {
        h->tag = image;
    }
}

static int tag_ended(struct headings *h)
{
    h->state = h->level ? in_text : in_line;
    if (h->tag != heading_close)
        return 0;
    h->state = in_line;
    int e = h->started ? put(h->contents, "</a>", 4) : 0;
    if (h->intitle)
        h->titled = 1;
    h->level = 0;
    return e;
}

/* Whether the line that starts at p, 3 bytes or more before the end,
 * opens with a heading's tag. */
static int opens_heading(const char *p)
{
    return p[0] == '<' && p[1] == 'h' && p[2] >= '1' && p[2] <= '3';
}

const char *headings_next_line_plain(const char *p, const char *end)
{
    for (;;) {
        const char *newline = memchr(p, '\n', (size_t)(end - p));
        if (!newline)
            return NULL;
        p = newline + 1;
        if (end - p < 3 || opens_heading(p))
            return p;
    }
}

#ifdef __SSE2__
const char *headings_next_line(const char *p, const char *end)
{
    const __m128i newline = _mm_set1_epi8('\n');
    int dry = 0; /* vectors in a row without a newline */
    while (end - p >= 16) {
        if (dry == 1) {
            /* A long line, as prose's are: memchr to its end. */
            const char *found = memchr(p, '\n', (size_t)(end - p));
            if (!found)
                return NULL;
            p = found + 1;
            if (end - p < 3 || opens_heading(p))
                return p;
            dry = 0;
            continue;
        }
        unsigned bits = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)p), newline));
        dry = bits ? 0 : dry + 1;
        for (; bits; bits &= bits - 1) {
            const char *line = p + __builtin_ctz(bits) + 1;
            if (end - line < 3 || opens_heading(line))
                return line;
        }
        p += 16;
    }
    return headings_next_line_plain(p, end);
}
#else
const char *headings_next_line(const char *p, const char *end)
{
    return headings_next_line_plain(p, end);
}
#endif

/* Skips the lines that open with no heading, from p, a line's start or in
 * a line as the state says, to the first heading's "<", or to the end.
 * Within 3 bytes of the end, where a heading's tag may be cut, it stops
 * at a line's start for the bytes to be read one by one. */
static const char *skip_lines(struct headings *h, const char *p, const char *end)
{
    if (h->state == at_line) {
        if (end - p < 3 || opens_heading(p))
            return p;
        h->state = in_line;
    }
    const char *line = headings_next_line(p, end);
    if (!line)
        return end;
    h->state = at_line;
    return line;
}

int headings_read(struct headings *h, const char *bytes, size_t length)
{
    const char *p = bytes, *end = bytes + length;
    int e = 0;
    while (p < end && !e) {
        if (h->state == in_line || h->state == at_line) {
            p = skip_lines(h, p, end);
            if (p == end)
                break;
        }
        char c = *p;
        switch (h->state) {
        case at_line:
            h->state = c == '<' ? in_name : in_line;
            h->namelength = 0;
            h->closing = 0;
            break;
        case in_line: /* skip_lines took it */
            break;
        case in_text: {
            const char *lt = memchr(p, '<', (size_t)(end - p));
            const char *stop = lt ? lt : end;
            e = heading_text(h, p, stop);
            p = stop;
            if (lt) {
                h->state = in_name;
                h->namelength = 0;
                h->closing = 0;
                ++p;
            }
            continue;
        }
        case in_name:
            if (c == '/' && h->namelength == 0 && !h->closing) {
                h->closing = 1;
            } else if (c == ' ' || c == '>') {
                named(h);
                if (h->level == 0)
                    h->state = in_line; /* a line of no heading */
                else if (c == '>')
                    e = tag_ended(h);
                else
                    h->state = in_attributes;
            } else {
                if (h->namelength < sizeof h->name)
                    h->name[h->namelength] = c;
                ++h->namelength;
            }
            break;
        case in_attributes:
            if (c == '>') {
                e = tag_ended(h);
            } else if (c != ' ') {
                h->state = in_attribute_name;
                h->namelength = 0;
                h->name[h->namelength++] = c;
            }
            break;
        case in_attribute_name:
            if (c == '=') {
                int is_id = h->namelength == 2 && memcmp(h->name, "id", 2) == 0;
                int is_alt = h->namelength == 3 && memcmp(h->name, "alt", 3) == 0;
                h->value = h->tag == heading_open && is_id ? id_value : h->tag == image && is_alt ? text_value
                                                                                            : skipped_value;
                h->state = after_equals;
            } else {
                if (h->namelength < sizeof h->name)
                    h->name[h->namelength] = c;
                ++h->namelength;
            }
            break;
        case after_equals:
            h->state = c == '"' ? in_value : in_attributes;
            break;
        case in_value: {
            const char *quote = memchr(p, '"', (size_t)(end - p));
            const char *stop = quote ? quote : end;
            if (h->value == id_value)
                e = keep_id(h, p, (size_t)(stop - p));
            else if (h->value == text_value)
                e = heading_text(h, p, stop);
            p = stop;
            if (quote) {
                h->state = in_attributes;
                ++p;
            }
            continue;
        }
        }
        ++p;
    }
    return e;
}

int headings_end(struct headings *h)
{
    const struct sink *s = h->contents;
    if (!s || h->depth == 0)
        return 0;
    int e = PUT(s, "</li>\n");
    for (; !e && h->depth > 1; --h->depth)
        e = PUT(s, "</ul>\n</li>\n");
    if (!e)
        e = PUT(s, "</ul>\n</nav>\n");
    h->depth = 0;
    return e;
}

void headings_free(struct headings *h)
{
    free(h->id);
    h->id = NULL;
    h->idlength = h->idroom = 0;
}
