/* SPDX-License-Identifier: MIT */
#include "bytes.h"

#include <stdlib.h>
#include <string.h>

struct store_block {
    struct store_block *next;
    size_t used, room;
    char *bytes;   /* inside, or a block taken whole */
    char inside[];
};

enum { first_block = 4096, largest_block = 1 << 20 };

int store_put(void *self, const char *bytes, size_t length)
{
    struct store *store = self;
    struct store_block *b = store->last;
    while (length > 0) {
        if (!b || b->used == b->room) {
            size_t room = !b ? first_block : b->room >= largest_block ? largest_block : 2 * b->room;
            if (length > largest_block && room < length)
                room = length; /* a large block of its own, as it is */
            struct store_block *more = malloc(sizeof *more + room);
            if (!more)
                return TEXTWEAVE_ERROR_MEMORY;
            more->next = NULL;
            more->used = 0;
            more->room = room;
            more->bytes = more->inside;
            if (b)
                b->next = more;
            else
                store->first = more;
            store->last = b = more;
        }
        size_t n = b->room - b->used < length ? b->room - b->used : length;
        memcpy(b->bytes + b->used, bytes, n);
        b->used += n;
        bytes += n;
        length -= n;
        store->length += n;
    }
    return 0;
}

int store_adopt(struct store *store, char *block, size_t length)
{
    struct store_block *b = malloc(sizeof *b);
    if (!b)
        return TEXTWEAVE_ERROR_MEMORY;
    b->next = NULL;
    b->used = b->room = length; /* full: what follows goes into a block after it */
    b->bytes = block;
    if (store->last)
        store->last->next = b;
    else
        store->first = b;
    store->last = b;
    store->length += length;
    return 0;
}

int store_write(const struct store *store, const struct sink *s)
{
    for (const struct store_block *b = store->first; b; b = b->next) {
        int e = sink_put(s, b->bytes, b->used);
        if (e)
            return e;
    }
    return 0;
}

void store_free(struct store *store)
{
    struct store_block *b = store->first;
    while (b) {
        struct store_block *next = b->next;
        if (b->bytes != b->inside)
            free(b->bytes);
        free(b);
        b = next;
    }
    store->first = store->last = NULL;
    store->length = 0;
}

int output_flush(struct output *o)
{
    if (o->error == 0 && o->used > 0)
        o->error = o->write(o->context, o->buffer, o->used);
    o->used = 0;
    return o->error;
}

int output_put(void *self, const char *bytes, size_t length)
{
    struct output *o = self;
    if (o->error)
        return o->error;
    if (length > o->room - o->used) {
        if (output_flush(o))
            return o->error;
        if (length >= o->room / 2) {
            o->error = length ? o->write(o->context, bytes, length) : 0;
            return o->error;
        }
    }
    memcpy(o->buffer + o->used, bytes, length);
    o->used += length;
    return 0;
}

size_t allowed_character(const unsigned char *s, const unsigned char *end)
{
    unsigned lead = s[0];
    if (lead < 0x80)
        return (lead >= 0x20 && lead != 0x7f) || lead == '\t' || lead == '\n' || lead == '\f' || lead == '\r';
    size_t n = lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3 : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
    if (n == 0 || (size_t)(end - s) < n)
        return 0;
    unsigned long c = lead & (0x7f >> n);
    for (size_t k = 1; k < n; ++k) {
        if ((s[k] & 0xc0) != 0x80)
            return 0;
        c = c << 6 | (s[k] & 0x3f);
    }
    static const unsigned long least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[n] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
        return 0;
    if (c <= 0x9f || (c >= 0xfdd0 && c <= 0xfdef) || (c & 0xfffe) == 0xfffe)
        return 0; /* a C1 control, or a noncharacter */
    return n;
}

int put_escaped(const struct sink *s, const char *bytes, size_t length)
{
    const unsigned char *p = (const unsigned char *)bytes, *end = p + length, *run = p;
    while (p < end) {
        const char *entity = NULL;
        switch (*p) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"': entity = "&quot;"; break;
        }
        size_t n = entity ? 0 : allowed_character(p, end);
        if (n) {
            p += n;
            continue;
        }
        int e = sink_put(s, (const char *)run, (size_t)(p - run));
        if (!e)
            e = entity ? sink_put(s, entity, strlen(entity)) : sink_put(s, "\xef\xbf\xbd", 3);
        if (e)
            return e;
        run = ++p;
    }
    return sink_put(s, (const char *)run, (size_t)(p - run));
}
