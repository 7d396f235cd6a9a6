// SPDX-License-Identifier: MIT
// The block writer: the tree as HTML, each container as its element around
// its children, each text paragraph as a "p" element, a heading, or bare
// text when it is the only child of its container. The writer only reads
// the tree.
#ifndef TEXTWEAVE_WRITER_H
#define TEXTWEAVE_WRITER_H

#include <cstddef>
#include <vector>

#include "node.h"
#include "output.h"

// A byte buffer that only grows, without clearing what it gains.
struct scratch_buffer {
    struct release {
        void operator()(char* p) const;
    };
    std::unique_ptr<char, release> bytes;
    std::size_t size = 0;
};

// The writer's state: its output, and the walk through the tree under way.
// The walk stops at each table row whose cells are still to be cut, and
// after each row that it has written, so that rows can be made and given
// back one at a time.
struct writer {
    writer(write_function* write, void* context);

    output out;
    scratch_buffer escaped;  // a paragraph's escaped text, when it is written from here: with markup words, or too long for the output buffer
    scratch_buffer joined;   // a paragraph's lines copied together, when they do not lie so
    node* at = nullptr;      // the next node to write, or none at the end of its list
    bool singlechild = false;  // at is the only node of a container's list
    std::vector<node*> open;   // containers whose closing tag is still to be written, innermost last
    unsigned wordflags = 0;    // how paragraphs' words are written: word_flags of inline.h
};

// Makes the walk start at first, the head of the top-level list.
void start_walk(writer& w, node* first);

enum class walk_stop {
    end,          // the list is written, or writing has failed
    row,          // at is a row of the table open.back(), whose cells are to be cut
    row_written,  // a row has been written, and the walk goes on after it
};

// Writes from where the walk stands until it stops.
walk_stop write_walk(writer& w);

#endif
