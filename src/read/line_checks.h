// SPDX-License-Identifier: MIT
// What the reader reports of a paragraph's lines as read, when diagnostics
// are asked for: characters that HTML does not allow in text, bytes that
// are no UTF-8 where columns count characters, and indentation whose tab
// follows spaces. Each is reported where it first comes in the paragraph,
// with the number of the paragraph's other lines that hold one.
#ifndef TEXTWEAVE_LINE_CHECKS_H
#define TEXTWEAVE_LINE_CHECKS_H

#include "base/diagnostics.h"
#include "base/node.h"

// p is a paragraph just read, its lines as read. Returns whether a line
// holds a ']' (looked for in the same pass), without which the paragraph
// holds no Markdown link for the writer to note.
bool report_lines(diagnostics& d, const node* p);

#endif
