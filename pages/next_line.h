/* SPDX-License-Identifier: MIT */
/* The search of the headings' scan for the lines that may open a heading,
 * in its two versions, apart so that the tests can hold them together. */
#ifndef TEXTWEAVE_PAGES_NEXT_LINE_H
#define TEXTWEAVE_PAGES_NEXT_LINE_H

#ifdef __cplusplus
extern "C" {
#endif

/* The start of the first line after a newline from p, before end, that
 * opens with a heading's tag or lies within 3 bytes of end; NULL for none.
 * Two versions that give the same: one that looks at 16 bytes at a time
 * where the processor has SSE2 (tables' lines are short, and a call of
 * memchr for each costs more than the line), handing a line to memchr once
 * 16 of its bytes hold no newline (prose's lines are long); and the plain
 * one of memchr alone, which the other processors use. */
const char *headings_next_line(const char *p, const char *end);
const char *headings_next_line_plain(const char *p, const char *end);

#ifdef __cplusplus
}
#endif

#endif
