// SPDX-License-Identifier: MIT
// Lists and block quotes: the passes that regroup the list items of a
// sibling list into "ul" and "ol" lists of "li" items, and the paragraphs
// that are indented further than what precedes them into "blockquote"s,
// nested by indentation.
#ifndef TEXTWEAVE_LISTS_H
#define TEXTWEAVE_LISTS_H

#include <vector>

#include "base/node.h"

// The list pass over the sibling list from first, and every list below it
// but those of tables, whose cells get their passes when their rows are cut.
// Sibling lists still to be walked wait in work, not on the call stack, so
// nesting is limited only by memory. New nodes come from a.
void markup_lists(arena& a, std::vector<node*>& work, node* first);

// The block-quote pass, likewise.
void markup_blockquotes(arena& a, std::vector<node*>& work, node* first);

#endif
