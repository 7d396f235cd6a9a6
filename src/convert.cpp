// SPDX-License-Identifier: MIT
#include "convert.h"

#include <cerrno>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "arena.h"
#include "inline.h"
#include "lists.h"
#include "tables.h"
#include "textweave.h"
#include "writer.h"

namespace {

// Nodes and line arrays, and expanded line text, come in blocks of this size;
// the nodes made for one table row, in smaller ones.
constexpr std::size_t document_block = std::size_t(1) << 20;
constexpr std::size_t row_block = std::size_t(64) << 10;

// The top-level list in the making.
struct document {
    node_list piece;            // the piece being gathered
    // Every paragraph of the piece stands at the margin and is no list
    // item: it holds no list and no quote.
    bool flat = true;
    table_pass tables;          // the table being gathered at the end of the piece
    bool started = false;       // a paragraph has been added
    // The kind of a list that the document's first paragraph opens at
    // indent 0, while that list may still go on.
    listkind marginlist = listkind::none;
};

// The state of one conversion.
struct conversion {
    conversion(write_function* write, void* context, const convert_options& o)
        : options(o), w(write, context)
    {
        if (o.options & TEXTWEAVE_SAFE_LINKS)
            w.wordflags |= safe_links;
    }

    convert_options options;
    arena nodes{document_block, 0, 0};  // the pieces of the document
    arena text{document_block, line_slack_before, line_slack};
    arena blocks{options.inputblock, line_slack_before, line_slack};  // input blocks
    arena rows{row_block, 0, 0};        // what is made for the rows being written
    reader in;
    document doc;
    table_pass celltables;              // the table pass over a cell's paragraphs
    std::vector<node*> lists;           // sibling lists that a list or quote pass is still to walk
    row_cutter cutter;
    std::vector<cell_work> cells;       // the cells of the row just cut that a pass may change
    std::vector<arena_mark> rowmarks;   // where each row being written began in rows
    writer w;
};

// The list pass, then the block-quote pass, over the sibling list from
// first, their new nodes from a.
void restructure(conversion& c, arena& a, node* first)
{
    markup_lists(a, c.lists, first);
    markup_blockquotes(a, c.lists, first);
}

// The table pass over the paragraphs of a cell, all at once. Every
// paragraph that it leaves outside tables is settled.
void mark_up_tables(conversion& c, node* first)
{
    table_pass& t = c.celltables;
    for (node* p = first; p; p = p->next) {
        if (join_table(t, p))
            continue;
        close_table(t, c.rows);
        if (!open_table(t, p))
            settle_paragraph(p);
    }
    close_table(t, c.rows);
}

// Cuts the row of table into its cells and runs the structure passes over
// the cells in which they may find something. All of it is made in rows.
// The cells of a row of the document, as most are, copy their slices, which
// are then read as they stand; those of a row in a cell share the lines of
// the row of the document that holds them.
void make_cells(conversion& c, node* table, node* row, bool ofdocument)
{
    c.cells.clear();
    const char* celltag = row == table->children ? tag_th : tag_td;
    row->children = cut_row(c.cutter, c.rows, table, row, celltag, ofdocument, c.cells);
    for (const cell_work& cell : c.cells) {
        if (cell.tables)
            mark_up_tables(c, cell.cell->children);
        if (cell.lists)
            restructure(c, c.rows, cell.cell->children);
    }
}

// Writes a restructured piece, making each table row as the writer reaches
// it and giving it back once it is written.
void write_piece(conversion& c, node* piece)
{
    start_walk(c.w, piece);
    for (;;) {
        switch (write_walk(c.w)) {
        case walk_stop::end:
            return;
        case walk_stop::row:
            c.rowmarks.push_back(mark(c.rows));
            make_cells(c, c.w.open.back(), c.w.at, c.rowmarks.size() == 1);
            break;
        case walk_stop::row_written:
            release_after(c.rows, c.rowmarks.back());
            c.rowmarks.pop_back();
            break;
        }
    }
}

// Takes the piece gathered so far from the document, restructured by the
// list and block-quote passes where it may hold lists or quotes. Returns its
// first node, or none.
node* finish_piece(conversion& c)
{
    document& d = c.doc;
    node* piece = d.piece.first;
    if (piece && !d.flat)
        restructure(c, c.nodes, piece);
    d.piece = {};
    d.flat = true;
    return piece;
}

// A top-level node p that joined no table ends every list and quote before
// it when it stands at the margin and is no list item: lists and quotes
// before it are more indented, unless the document opened with an item at
// indent 0, whose list takes everything up to an item of the other kind at
// indent 0. Such a p opens no list or quote either, so nothing after it can
// change what comes before it, and the document is cut into pieces there.
bool ends_piece(const conversion& c, const node* p)
{
    const document& d = c.doc;
    return d.piece.first && !c.options.onepiece && d.marginlist == listkind::none && p->indent == 0 &&
           p->listtype == listkind::none;
}

// Adds p, the next paragraph of the input, to the top-level list. Returns the
// first node of the piece that p ends, restructured and ready to be written,
// or none.
node* add_paragraph(conversion& c, node* p)
{
    document& d = c.doc;
    if (join_table(d.tables, p)) {
        append(d.piece, p);  // a row of the table: where it stands does not matter
        return nullptr;
    }
    if (node* table = close_table(d.tables, c.nodes))
        d.piece.last = table;

    if (d.marginlist != listkind::none && p->indent == 0 && p->listtype != listkind::none &&
        p->listtype != d.marginlist)
        d.marginlist = listkind::none;
    node* piece = ends_piece(c, p) ? finish_piece(c) : nullptr;

    append(d.piece, p);
    d.flat &= p->indent == 0 && p->listtype == listkind::none;
    bool opens = open_table(d.tables, p);
    if (!opens)
        settle_paragraph(p);
    if (!d.started && !opens && p->listtype != listkind::none && p->indent == 0)
        d.marginlist = p->listtype;
    d.started = true;
    return piece;
}

// Ends the document. Returns its last piece, restructured, or none.
node* end_document(conversion& c)
{
    if (node* table = close_table(c.doc.tables, c.nodes))
        c.doc.piece.last = table;
    return finish_piece(c);
}

// Where each arena stands, so that a piece can be given back once written.
struct marks {
    arena_mark nodes, text, blocks;
};

marks mark_all(const conversion& c)
{
    return {mark(c.nodes), mark(c.text), mark(c.blocks)};
}

void release_before(conversion& c, const marks& m)
{
    release_before(c.nodes, m.nodes);
    release_before(c.text, m.text);
    release_before(c.blocks, m.blocks);
}

int run(conversion& c, const source& in)
{
    if (int e = open_input(c.in, in, c.blocks, c.text, c.options.inputblock)) {
        errno = e;
        return TEXTWEAVE_ERROR_READ;
    }
    // Each piece is written as soon as it is complete, and its memory is
    // given back: all of it but what was allocated from the mark on, which
    // holds the paragraph that starts the next piece.
    marks m = mark_all(c);
    while (node* p = read_paragraph(c.in, c.nodes)) {
        if (node* piece = add_paragraph(c, p)) {
            write_piece(c, piece);
            release_before(c, m);
        }
        if (c.w.out.error)
            break;
        m = mark_all(c);
    }
    // After a failed read only complete pieces have been written: the last
    // piece is not.
    if (!c.in.error && !c.in.shrank && !c.w.out.error) {
        if (node* piece = end_document(c))
            write_piece(c, piece);
    }
    write_buffer(c.w.out);
    if (c.in.error) {
        errno = c.in.error;
        return TEXTWEAVE_ERROR_READ;
    }
    if (c.in.shrank)
        return TEXTWEAVE_ERROR_CHANGED;
    return c.w.out.error;
}

}  // namespace

int convert(const source& in, write_function* write, void* context, const convert_options& options)
{
    int saved = 0;
    int result;
    try {
        auto c = std::make_unique<conversion>(write, context, options);
        result = run(*c, in);
        saved = errno;
    } catch (const std::bad_alloc&) {
        return TEXTWEAVE_ERROR_MEMORY;
    } catch (const std::length_error&) {  // an array larger than memory can be
        return TEXTWEAVE_ERROR_MEMORY;
    }
    errno = saved;  // freeing the conversion may have changed it
    return result;
}
