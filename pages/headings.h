/* SPDX-License-Identifier: MIT */
/*
 * The headings of a fragment as the library writes them, read from its
 * blocks as they come: a table of contents of them, and the title, the
 * text of the first heading that has any.
 *
 * The fragment's tags are those of textweave.h's output: a "<" in it always
 * opens a tag, an attribute's value never holds a '"', a ">" or a newline,
 * and a heading is a line of its own, <hN id="ID" data-line="L">TEXT</hN>,
 * its id and line there as the options word asked: only the starts of
 * lines are looked at outside headings. A heading's text is what it shows:
 * its markup's tags dropped, an image's alternative text in place of the
 * image, runs of spaces made one and none at either end; it is escaped
 * already, and is written as it is.
 */
#ifndef TEXTWEAVE_PAGES_HEADINGS_H
#define TEXTWEAVE_PAGES_HEADINGS_H

#include <stddef.h>

#include "bytes.h"

struct headings {
    /* Where the contents and the title go, each NULL when not wanted. The
     * contents are a nav of nested lists, each heading's entry a link to
     * its id; a heading without text has none, nor does the nav when no
     * heading has text. */
    const struct sink *contents;
    const struct sink *title;
    int titled; /* the title has been written, whole: no other follows */

    /* The scan. */
    int state;
    char name[4]; /* of the tag being read, as far as it tells a heading */
    size_t namelength;
    int closing;  /* the tag is a closing one */
    int tag;      /* what the tag is to the scan */
    int value;    /* what the attribute's value is to the scan */
    int level;    /* of the heading open, 0 outside one */
    int started;  /* the heading's text has begun */
    int space;    /* a space is due before its next text */
    int intitle;  /* its text is the title's */
    char *id;     /* of the heading open, until its entry begins */
    size_t idlength, idroom;

    /* The contents' lists: the level of each open one, outermost first. */
    int depth;
    int levels[3];
};

/* Reads the next length bytes of the fragment. Gives 0, TEXTWEAVE_ERROR_MEMORY
 * or what a sink gave. */
int headings_read(struct headings *h, const char *bytes, size_t length);

/* Closes the contents' lists, once the fragment has ended. */
int headings_end(struct headings *h);

/* Frees what the scan holds. */
void headings_free(struct headings *h);

#endif
