// SPDX-License-Identifier: MIT
// Heading ids (TEXTWEAVE_HEADING_IDS): each heading's id made from its text,
// unique in its page.
//
// The rule: the heading's text as written, its markup words dropped; of it
// the letters and digits of every script (Unicode's categories L and N),
// lowered by Unicode's simple lowercase mapping, no normalisation; bytes
// that are not UTF-8 dropped; every other run of characters one "-", and
// none at either end; "section" when nothing is left. Ids are given in the
// order of the document: a heading whose id is taken already gets the first
// "-N", N from 2, that makes one that is not.
#ifndef TEXTWEAVE_IDS_H
#define TEXTWEAVE_IDS_H

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/node.h"

// The ids given so far in one page, and for each id that a heading's text
// made, the next N to try after it: every N tried and found taken is taken
// by another id, so that the tries of a page are no more than its ids.
struct heading_ids {
    std::unordered_set<std::string> taken;
    std::unordered_map<std::string, unsigned long long> next;
};

// The id that the rule makes of a heading's text, before it is made unique.
std::string id_of_text(line title);

// The id of the next heading of the page, whose first line is title, made
// unique in ids, which takes it.
std::string next_heading_id(heading_ids& ids, line title);

#endif
