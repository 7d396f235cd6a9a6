// SPDX-License-Identifier: MIT
#include "base/node.h"

#include <cassert>
#include <new>

#include "base/arena.h"
#include "base/columns.h"

node* new_node(arena& a)
{
    return new (allocate(a, sizeof(node))) node{};
}

node* copy_node(arena& a, const node* p)
{
    return new (allocate(a, sizeof(node))) node(*p);
}

void append(node_list& l, node* p)
{
    p->prev = l.last;
    p->next = nullptr;
    if (l.last)
        l.last->next = p;
    else
        l.first = p;
    l.last = p;
    assert(!p->prev || p->prev->next == p);
}

void insert_after(node_list& l, node* p, node* q)
{
    if (l.last == p)
        l.last = q;
    q->prev = p;
    q->next = p->next;
    if (p->next)
        p->next->prev = q;
    p->next = q;
    assert(q->prev->next == q);
    assert(!q->next || q->next->prev == q);
}

node* create_container(arena& a, element tag, node* first, node* last, bool reindent)
{
    std::uint64_t origindent = first->indent;
    node* child = copy_node(a, first);

    first->bounds = nullptr;
    first->nlines = 0;
    first->window = nullptr;  // and the columns, which share its slot
    first->heading = 0;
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
        for (node* P = child; P; P = P->next) {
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

node* wrap_end(arena& a, node_list& l, element tag, node* first)
{
    node* container = create_container(a, tag, first, l.last, false);
    l.last = container;
    return container;
}

node_list split_before(node_list& l, node* p)
{
    assert(p->prev && l.first != p);
    node_list front{l.first, p->prev};
    front.last->next = nullptr;
    p->prev = nullptr;
    l.first = p;
    return front;
}

node* new_container(arena& a, element tag, node_list children)
{
    node* c = new_node(a);
    c->tag = tag;
    c->children = children.first;
    return c;
}

line window_slice(line l, const column_window* w)
{
    if (const column_window* outer = w->outer)
        l = window_slice(l, outer);
    return w->characters ? character_slice(l, w->start, w->width) : column_slice(l, w->start, w->width);
}

line line_through_window(const node* p, std::uint64_t i)
{
    const column_window* w = p->window;
    line l = line_under_window(p, i);
    if (w->outer || w->characters)
        return window_slice(l, w);
    return column_slice(l, w->start, w->width);
}
