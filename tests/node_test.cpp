// SPDX-License-Identifier: MIT
// The operations that link nodes: the links and indents that the output
// does not show.
#include <vector>

#include <gtest/gtest.h>

#include "base/arena.h"
#include "base/node.h"

namespace {

// create_container on siblings built by hand, for the links and indents that
// the output does not show.
class CreateContainer : public testing::Test {
protected:
    arena a{1 << 16, 0, 0};

    // Siblings with the given indents, linked in order.
    std::vector<node*> siblings(std::initializer_list<std::uint64_t> indents)
    {
        std::vector<node*> nodes;
        node_list list;
        for (std::uint64_t indent : indents) {
            node* p = new_node(a);
            p->indent = indent;
            p->nlines = 1;
            p->bounds = allocate_array<std::uint32_t>(a, 2);
            append(list, p);
            nodes.push_back(p);
        }
        return nodes;
    }
};

TEST_F(CreateContainer, RunOfOne)
{
    auto n = siblings({2, 5, 7});
    const std::uint32_t* bounds = n[1]->bounds;
    node* c = create_container(a, tag_li, n[1], n[1], true);
    ASSERT_EQ(c, n[1]);
    EXPECT_EQ(c->tag, tag_li);
    EXPECT_EQ(c->nlines, 0u);
    EXPECT_EQ(c->bounds, nullptr);
    EXPECT_EQ(c->indent, 5u);
    EXPECT_EQ(c->prev, n[0]);
    EXPECT_EQ(c->next, n[2]);
    EXPECT_EQ(n[2]->prev, c);
    node* child = c->children;
    EXPECT_EQ(child->bounds, bounds);
    EXPECT_EQ(child->nlines, 1u);
    EXPECT_EQ(child->indent, 0u);
    EXPECT_EQ(child->prev, nullptr);
    EXPECT_EQ(child->next, nullptr);
}

TEST_F(CreateContainer, RunToTheEndWithReindent)
{
    auto n = siblings({0, 2, 5, 3});
    node* c = create_container(a, tag_blockquote, n[1], n[3], true);
    EXPECT_EQ(n[0]->next, c);
    EXPECT_EQ(c->next, nullptr);
    node* child = c->children;
    EXPECT_EQ(child->indent, 0u);
    EXPECT_EQ(child->next, n[2]);
    EXPECT_EQ(n[2]->prev, child);
    EXPECT_EQ(n[2]->indent, 3u);
    EXPECT_EQ(n[3]->indent, 1u);
    EXPECT_EQ(n[3]->next, nullptr);
}

TEST_F(CreateContainer, WithoutReindentIndentsStay)
{
    auto n = siblings({4, 1, 9});
    node* c = create_container(a, tag_table, n[0], n[1], false);
    EXPECT_EQ(c->indent, 4u);
    EXPECT_EQ(c->children->indent, 4u);
    EXPECT_EQ(n[1]->indent, 1u);
    EXPECT_EQ(c->prev, nullptr);
    EXPECT_EQ(c->next, n[2]);
    EXPECT_EQ(n[2]->prev, c);
}

TEST_F(CreateContainer, WrappingAContainerMovesItDown)
{
    auto n = siblings({3, 6});
    node* inner = create_container(a, tag_ul, n[0], n[1], true);
    node* grandchild = inner->children->next;
    node* outer = create_container(a, tag_blockquote, inner, inner, true);
    ASSERT_EQ(outer, n[0]);
    node* moved = outer->children;
    EXPECT_EQ(moved->tag, tag_ul);
    EXPECT_EQ(moved->indent, 0u);
    EXPECT_EQ(moved->children->next, grandchild);
    EXPECT_EQ(grandchild->indent, 3u);  // grandchildren keep their indents
}

}  // namespace
