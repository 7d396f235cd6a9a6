// SPDX-License-Identifier: MIT
#include "node.h"

#include <cassert>
#include <new>

#include "arena.h"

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

void insert_after(node* p, node* q)
{
    q->prev = p;
    q->next = p->next;
    if (p->next)
        p->next->prev = q;
    p->next = q;
    assert(q->prev->next == q);
    assert(!q->next || q->next->prev == q);
}

node* create_container(arena& a, const char* tag, node* first, node* last, bool reindent)
{
    std::uint64_t origindent = first->indent;
    node* child = copy_node(a, first);

    first->lines = nullptr;
    first->nlines = 0;
    first->window = nullptr;
    first->heading = 0;
    first->columns = nullptr;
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
