// SPDX-License-Identifier: MIT
// The block writer: the tree as HTML, each container as its element around
// its children, each text paragraph as a "p" element, a heading, or bare
// text when it is the only child of its container. The writer only reads
// the tree.
#ifndef TEXTWEAVE_WRITER_H
#define TEXTWEAVE_WRITER_H

#include <cstddef>
#include <vector>

#include "base/diagnostics.h"
#include "base/node.h"
#include "write/ids.h"
#include "write/output.h"

// A byte buffer that only grows, without clearing what it gains.
struct scratch_buffer {
    struct release {
        void operator()(char* p) const;
    };
    std::unique_ptr<char, release> bytes;
    std::size_t size = 0;
};

// The writer's state: its output, and the walks through the tree under way.
// A walk writes a sibling list, or a table cell, up to its end; it stops at
// each table, whose rows the caller then writes, making each row's cells and
// writing each cell with a walk of its own, before the walk that reached the
// table goes on after it.
struct writer {
    writer(write_function* write, void* context);

    output out;
    scratch_buffer escaped;  // a paragraph's escaped text, when it is written from here: with markup words, or too long for the output buffer
    scratch_buffer joined;   // a paragraph's lines copied together, when they do not lie so
    node* at = nullptr;      // the next node to write, or none at the end of its list
    bool singlechild = false;  // at is the only node of a container's list
    // Containers whose closing tag is still to be written, innermost last,
    // each walk's below a null that it began with.
    std::vector<node*> open;
    unsigned wordflags = 0;  // how paragraphs' words are written: word_flags of inline.h
    // Elements have attributes (TEXTWEAVE_SOURCE_LINES, _HEADING_IDS), or
    // paragraphs are written with diagnostics: the walks that look at the
    // options at each element.
    bool attributes = false;
    bool sourcelines = false;  // block elements name their first input line (data-line)
    bool headingids = false;   // headings have ids
    heading_ids ids;
    // Where what the markup of a paragraph did that its author may not have
    // meant is reported, if anywhere.
    diagnostics* diag = nullptr;
};

// True once the write function has stopped the output.
inline bool failed(const writer& w)
{
    return w.out.error != 0;
}

// A walk returns the table it reached, whose opening tag it has written, or
// none when what it was given is written or writing has failed.

// Writes the top-level sibling list from first; no other walk is under way.
const node* write_list(writer& w, node* first);

// Writes a cell of a row of a table that a walk reached whose content, the
// list from content, is nothing or one line of text, as most cells hold,
// and gives true; gives false, writing nothing, for any other.
bool write_plain_cell(writer& w, element tag, const node* content);

// Writes a cell of a row of a table that a walk reached.
const node* write_cell(writer& w, node* cell);

// Goes on after the table that a walk reached, once its rows are written:
// the table's closing tag, then what follows it.
const node* write_after_table(writer& w);

// The tags around a row's cells.
void write_row_start(writer& w, const node* row);
void write_row_end(writer& w, const node* row);

#endif
