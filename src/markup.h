// The structure passes: containers, lists, block quotes, and the order in
// which they run over the document with the table pass.
#ifndef TEXTWEAVE_MARKUP_H
#define TEXTWEAVE_MARKUP_H

#include "paragraph.h"
#include "tables.h"

// Wraps the run of siblings from first to last into a container with the
// given tag, in place: first becomes the container and its former content
// moves into a new first child. With reindent, each direct child's indent is
// made relative to first's. Returns first.
paragraph* create_container(const char* tag, paragraph* first, paragraph* last, int reindent);

// Groups the list items of a sibling list, and of every list below it, into
// "ul" and "ol" lists of "li" items, nested by indentation. Table cells get
// this pass when their table is built, and are not walked again.
void markup_lists(paragraph* first);

// Wraps the paragraphs of a sibling list, and of every list below it, that
// are indented further than what precedes them in nested "blockquote"s; as
// for lists, table cells are not walked.
void markup_blockquotes(paragraph* first);

// The top-level list in the making. The table pass takes each paragraph as
// it is read; the list and block-quote passes run on each finished piece.
struct document {
    paragraph* first = nullptr;  // first and last node of the piece being gathered
    paragraph* last = nullptr;
    table_pass tables;           // the table being gathered at the end of the piece
    bool started = false;        // a paragraph has been added
    // The type of a list that the document's first paragraph opens at indent
    // 0, while that list may still go on; 0 otherwise.
    std::int32_t marginlist = 0;
    // Keeps the whole document one piece (to check that pieces change nothing).
    bool onepiece = false;
};

// Adds p, the next paragraph of the input, to the top-level list. Returns the
// first node of the piece that p ends, restructured and ready to be written,
// or none.
paragraph* markup_document(document& d, paragraph* p);

// Ends the document. Returns its last piece, restructured, or none.
paragraph* end_document(document& d);

#endif
