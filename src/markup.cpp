#include "markup.h"

#include <cassert>
#include <vector>

#include "arena.h"

paragraph* create_container(const char* tag, paragraph* first, paragraph* last, int reindent)
{
    std::uint64_t origindent = first->indent;
    paragraph* child = new_paragraph();
    *child = *first;

    drop_lines(first);
    first->tag = tag;
    first->children = child;

    first->next = last->next;
    if (first->next)
        first->next->prev = first;
    if (last != first) {
        child->next->prev = child;
        last->next = nullptr;
    } else {
        child->next = nullptr;
    }
    child->prev = nullptr;

    if (reindent) {
        for (paragraph* P = child; P; P = P->next) {
            assert(P->indent >= origindent);
            P->indent -= origindent;
            if (P->prev)
                assert(P->prev->next == P);
            if (P->next)
                assert(P->next->prev == P);
        }
    }
    assert(!first->next || first->next->prev == first);
    return first;
}

namespace {

// Sibling lists still to be walked by the pass under way. The passes work
// through this list instead of recursing, so that nesting is limited only by
// memory.
std::vector<paragraph*> pending_lists;

// Walks the sibling lists in pending_lists, and those that walk_list adds,
// with walk_list.
template <typename Walk>
void walk_all(paragraph* first, Walk walk_list)
{
    pending_lists.push_back(first);
    while (!pending_lists.empty()) {
        paragraph* p = pending_lists.back();
        pending_lists.pop_back();
        walk_list(p);
    }
}

bool is_list_item(const paragraph* p)
{
    return p->listtype == 1 || p->listtype == 2;
}

// The last sibling from p on that belongs to a run opened at indent b, where
// a sibling of indent b joins when its listtype is 0 or also.
paragraph* end_of_run(paragraph* p, std::uint64_t b, std::int32_t also)
{
    while (p->next) {
        const paragraph* s = p->next;
        if (!(s->indent > b || (s->indent == b && (s->listtype == 0 || s->listtype == also))))
            break;
        p = p->next;
    }
    return p;
}

// Wraps the items of a new list container in "li"s and queues their children.
void form_items(paragraph* list)
{
    paragraph* x = list->children;
    while (x) {
        paragraph* last = end_of_run(x, x->indent, 0);
        paragraph* item = create_container(tag_li, x, last, 1);
        item->children->listtype = 0;
        pending_lists.push_back(item->children);
        x = item->next;
    }
}

// Queues the children of a container to be walked by the pass under way. A
// table's cells have had every pass when the table was built.
void walk_later(const paragraph* container)
{
    if (container->tag != tag_table)
        pending_lists.push_back(container->children);
}

void walk_for_lists(paragraph* p)
{
    while (p) {
        if (p->children) {
            walk_later(p);
            p = p->next;
            continue;
        }
        if (!is_list_item(p) || (p->prev && !(p->indent > p->prev->indent))) {
            p = p->next;
            continue;
        }
        paragraph* last = end_of_run(p, p->indent, p->listtype);
        paragraph* list = create_container(p->listtype == 1 ? tag_ul : tag_ol, p, last, 1);
        form_items(list);
        p = list->next;
    }
}

void walk_for_blockquotes(paragraph* p)
{
    while (p) {
        if (p->children) {
            walk_later(p);
            p = p->next;
            continue;
        }
        bool starts = p->listtype == 0 && (p->prev ? p->indent > p->prev->indent : p->indent > 0);
        if (!starts) {
            p = p->next;
            continue;
        }
        paragraph* last = end_of_run(p, p->indent, 0);
        paragraph* quote = create_container(tag_blockquote, p, last, 1);
        pending_lists.push_back(quote->children);
        p = quote->next;
    }
}

}  // namespace

void markup_lists(paragraph* first)
{
    walk_all(first, walk_for_lists);
}

void markup_blockquotes(paragraph* first)
{
    walk_all(first, walk_for_blockquotes);
}

namespace {

void append(document& d, paragraph* p)
{
    p->prev = d.last;
    p->next = nullptr;
    if (d.last)
        d.last->next = p;
    else
        d.first = p;
    d.last = p;
}

paragraph* finish_piece(document& d)
{
    paragraph* piece = d.first;
    d.first = d.last = nullptr;
    if (piece) {
        markup_lists(piece);
        markup_blockquotes(piece);
    }
    return piece;
}

// A top-level node p that joined no table ends every list and quote before
// it when it stands at the margin and is no list item: lists and quotes
// before it are more indented, unless the document opened with an item at
// indent 0, whose list takes everything up to an item of the other type at
// indent 0. Such a p opens no list or quote either, so nothing after it can
// change what comes before it, and the document is cut into pieces there.
bool ends_piece(const document& d, const paragraph* p)
{
    return d.first && !d.onepiece && d.marginlist == 0 && p->indent == 0 && p->listtype == 0;
}

}  // namespace

paragraph* markup_document(document& d, paragraph* p)
{
    if (join_table(d.tables, p)) {
        append(d, p);
        return nullptr;
    }
    if (paragraph* table = close_table(d.tables))
        d.last = table;

    if (d.marginlist && p->indent == 0 && p->listtype != 0 && p->listtype != d.marginlist)
        d.marginlist = 0;
    paragraph* piece = ends_piece(d, p) ? finish_piece(d) : nullptr;

    append(d, p);
    open_table(d.tables, p);
    if (!d.started && d.tables.first != p && p->listtype != 0 && p->indent == 0)
        d.marginlist = p->listtype;
    d.started = true;
    return piece;
}

paragraph* end_document(document& d)
{
    if (paragraph* table = close_table(d.tables))
        d.last = table;
    return finish_piece(d);
}
