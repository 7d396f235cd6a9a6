// SPDX-License-Identifier: MIT
#include "structure/lists.h"

namespace {

bool is_list_item(const node* p)
{
    return p->listtype != listkind::none;
}

// The last sibling from p on that belongs to a run opened at indent b, where
// a sibling of indent b joins when it is no list item or one of kind also.
node* end_of_run(node* p, std::uint64_t b, listkind also)
{
    while (p->next) {
        const node* s = p->next;
        if (!(s->indent > b || (s->indent == b && (s->listtype == listkind::none || s->listtype == also))))
            break;
        p = p->next;
    }
    return p;
}

// Queues the children of a container to be walked by the pass under way.
void walk_later(std::vector<node*>& work, const node* container)
{
    if (container->tag != tag_table)
        work.push_back(container->children);
}

// Wraps the items of a new list container in "li"s and queues their children.
void form_items(arena& a, std::vector<node*>& work, node* list)
{
    node* x = list->children;
    while (x) {
        node* last = end_of_run(x, x->indent, listkind::none);
        node* item = create_container(a, tag_li, x, last, true);
        item->children->listtype = listkind::none;
        work.push_back(item->children);
        x = item->next;
    }
}

void walk_for_lists(arena& a, std::vector<node*>& work, node* p)
{
    while (p) {
        if (p->tag) {  // a container
            walk_later(work, p);
            p = p->next;
            continue;
        }
        if (!is_list_item(p) || (p->prev && !(p->indent > p->prev->indent))) {
            p = p->next;
            continue;
        }
        node* last = end_of_run(p, p->indent, p->listtype);
        node* list = create_container(a, p->listtype == listkind::bulleted ? tag_ul : tag_ol, p, last, true);
        form_items(a, work, list);
        p = list->next;
    }
}

void walk_for_blockquotes(arena& a, std::vector<node*>& work, node* p)
{
    while (p) {
        if (p->tag) {  // a container
            walk_later(work, p);
            p = p->next;
            continue;
        }
        bool starts = !is_list_item(p) && (p->prev ? p->indent > p->prev->indent : p->indent > 0);
        if (!starts) {
            p = p->next;
            continue;
        }
        node* last = end_of_run(p, p->indent, listkind::none);
        node* quote = create_container(a, tag_blockquote, p, last, true);
        work.push_back(quote->children);
        p = quote->next;
    }
}

// Walks the sibling list from first, and those that walk_list queues.
template <typename Walk>
void walk_all(arena& a, std::vector<node*>& work, node* first, Walk walk_list)
{
    std::size_t base = work.size();
    work.push_back(first);
    while (work.size() > base) {
        node* p = work.back();
        work.pop_back();
        walk_list(a, work, p);
    }
}

}  // namespace

void markup_lists(arena& a, std::vector<node*>& work, node* first)
{
    walk_all(a, work, first, walk_for_lists);
}

void markup_blockquotes(arena& a, std::vector<node*>& work, node* first)
{
    walk_all(a, work, first, walk_for_blockquotes);
}
