/* SPDX-License-Identifier: MIT */
/*
 * What the files of pages/ share: places that take bytes (a held store, or
 * an output buffered in front of a write function), and text written as
 * HTML escapes it.
 */
#ifndef TEXTWEAVE_PAGES_BYTES_H
#define TEXTWEAVE_PAGES_BYTES_H

#include <stddef.h>

#include "textweave.h"

/* A place that takes bytes: put returns 0, or the error that stops. */
struct sink {
    int (*put)(void *self, const char *bytes, size_t length);
    void *self;
};

static inline int sink_put(const struct sink *s, const char *bytes, size_t length)
{
    return length ? s->put(s->self, bytes, length) : 0;
}

/* Bytes held in memory, in blocks that are never moved once made: the
 * first of 4 KB, each next twice as large up to 1 MB, or larger for a
 * block that needs it. */
struct store_block;
struct store {
    struct store_block *first, *last;
    size_t length; /* of all its blocks */
};

/* Appends; gives 0 or TEXTWEAVE_ERROR_MEMORY. */
int store_put(void *store, const char *bytes, size_t length);

/* Appends the length bytes at block, memory of malloc's that the store
 * takes, as a block of its own, not copied; gives 0, or
 * TEXTWEAVE_ERROR_MEMORY with block not taken. */
int store_adopt(struct store *store, char *block, size_t length);

/* Hands every byte, in order, to s; gives 0 or what s gave. */
int store_write(const struct store *store, const struct sink *s);

/* Frees its blocks; the store is empty again. */
void store_free(struct store *store);

static inline struct sink store_sink(struct store *store)
{
    struct sink s = {store_put, store};
    return s;
}

/* An output: small pieces gathered into blocks of its buffer, large ones
 * handed on as they are. error is write's first nonzero return, after
 * which nothing more is written. */
struct output {
    textweave_write_fn *write;
    void *context;
    char *buffer;
    size_t used, room;
    int error;
};

/* Gives 0, or write's error. */
int output_put(void *output, const char *bytes, size_t length);
int output_flush(struct output *o);

static inline struct sink output_sink(struct output *o)
{
    struct sink s = {output_put, o};
    return s;
}

/* Puts bytes that are not HTML as HTML text or an attribute value: &, <, >
 * and " as their entities, and each control character, noncharacter and
 * byte that is not part of valid UTF-8 as U+FFFD, so that no page holds
 * one that an HTML parser refuses. Gives 0 or what s gave. */
int put_escaped(const struct sink *s, const char *bytes, size_t length);

/* The length of the valid UTF-8 sequence at s, before end, of a code point
 * that HTML allows in text (no control character but tab, line feed, form
 * feed and carriage return; no noncharacter); 0 for any other. */
size_t allowed_character(const unsigned char *s, const unsigned char *end);

#endif
