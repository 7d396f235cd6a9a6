// SPDX-License-Identifier: MIT
#include "convert.h"

#include <cerrno>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "base/arena.h"
#include "base/diagnostics.h"
#include "read/classify.h"
#include "write/inline.h"
#include "structure/lists.h"
#include "structure/tables.h"
#include "textweave.h"
#include "write/writer.h"

namespace {

// A sibling list being gathered a paragraph at a time through the table
// pass: the document's piece, or a cell's paragraphs.
struct sibling_list {
    node_list nodes;
    // Every paragraph outside tables stands at the margin and is no list
    // item: the list holds no list and no quote.
    bool flat = true;
};

// The top-level list in the making.
struct document {
    explicit document(arena& text) : tables(text) {}

    sibling_list piece;         // the piece being gathered
    table_pass tables;          // the table being gathered at the end of the piece
    bool started = false;       // a paragraph has been added
    // The kind of a list that the document's first paragraph opens at
    // indent 0, while that list may still go on.
    listkind marginlist = listkind::none;
};

// Hands a diagnostic to the caller's report function, as textweave.h has it.
int hand_to_caller(void* context, const diagnostic& d);

// The state of one conversion.
struct conversion {
    conversion(write_function* write, void* context, const convert_options& o)
        : options(o), w(write, context)
    {
        if (o.options & TEXTWEAVE_SAFE_LINKS)
            w.wordflags |= safe_links;
        w.headingids = (o.options & TEXTWEAVE_HEADING_IDS) != 0;
        w.sourcelines = (o.options & TEXTWEAVE_SOURCE_LINES) != 0;
        w.attributes = w.headingids || w.sourcelines;
        w.out.keep = o.keep;
        if (o.report) {
            diag = std::make_unique<diagnostics>();
            diag->report = hand_to_caller;
            diag->context = this;
            in.diag = doc.tables.diag = celltables.diag = w.diag = celldiag = diag.get();
            w.attributes = true;  // the walks that look at w.diag
        }
    }

    convert_options options;
    arena nodes{document_block, 0, 0};  // the pieces of the document
    arena text{document_block, line_slack_before, line_slack};  // paragraphs of the document whose tabs are expanded
    arena blocks{options.inputblock, line_slack_before, line_slack};  // input blocks
    arena rows{row_block, 0, 0};        // what is made for the rows being written
    reader in;
    document doc{text};
    table_pass celltables{rows};        // the table pass over a cell's paragraphs
    std::vector<node*> lists;           // sibling lists that a list or quote pass is still to walk
    // One for each depth of tables in cells being written, made as a depth
    // is first reached.
    std::vector<std::unique_ptr<row_cutter>> cutters;
    writer w;
    std::unique_ptr<diagnostics> diag;  // with diagnostics
    diagnostics* celldiag = nullptr;     // the same, for the cells, which look at it often
};

int hand_to_caller(void* context, const diagnostic& d)
{
    const convert_options& o = static_cast<conversion*>(context)->options;
    textweave_diagnostic given{d.line, d.column, d.code, d.message};
    return o.report(o.reportcontext, &given);
}

// The list pass, then the block-quote pass, over the sibling list from
// first, their new nodes from a.
void restructure(conversion& c, arena& a, node* first)
{
    markup_lists(a, c.lists, first);
    markup_blockquotes(a, c.lists, first);
}

// Adds p, the next paragraph of the list s, through the table pass t.
placed add(sibling_list& s, table_pass& t, node* p, arena& a)
{
    placed where = table_pass_step(t, s.nodes, p, a);
    if (where != placed::row)
        s.flat &= p->indent == 0 && p->listtype == listkind::none;
    return where;
}

// The first node of list, restructured by the list and block-quote passes
// where it may hold lists or quotes.
inline node* finish(conversion& c, arena& a, const sibling_list& list)
{
    if (list.nodes.first && !list.flat)
        restructure(c, a, list.nodes.first);
    return list.nodes.first;
}

// The paragraphs of a cell in which a table may form through the structure
// passes.
[[gnu::noinline]] node_list cell_with_tables(conversion& c, node_list paragraphs)
{
    sibling_list s;
    for (node* p = paragraphs.first, *next; p; p = next) {
        next = p->next;
        add(s, c.celltables, p, c.rows);
    }
    end_table_pass(c.celltables, s.nodes, c.rows);
    finish(c, c.rows, s);
    return s.nodes;
}

// The paragraphs of a cell through the structure passes, where they may
// find something; tables only where the cell may hold them. All of it is
// made in rows.
inline node_list cell_content(conversion& c, const cell_paragraphs& cell, bool tables)
{
    if (tables && cell.tables)
        return cell_with_tables(c, cell.paragraphs);
    pass_without_tables(cell.paragraphs, c.celldiag);
    if (cell.lists)
        restructure(c, c.rows, cell.paragraphs.first);
    return cell.paragraphs;
}

void write_table(conversion& c, const node* table, std::size_t depth);

// Writes on from what a walk reached, each table as it comes, to the walk's
// end. Returns false when writing has failed.
bool write_on(conversion& c, const node* table, std::size_t depth)
{
    while (table) {
        write_table(c, table, depth);
        table = write_after_table(c.w);
    }
    return !failed(c.w);
}

// Writes the cells of row, a row of table at the given depth of tables in
// cells (0 in the document). The row's cells are made in rows, each cut,
// restructured, written and given back in turn. The cells of a row of the document, as most are, copy their
// slices, which are then read as they stand; those of a row in a cell
// share the lines of the row of the document that holds them.
void write_row(conversion& c, row_cutter& cutter, const node* table, const node* row, std::size_t depth)
{
    element celltag = row == table->children ? tag_th : tag_td;
    arena_mark m = mark(c.rows);
    std::uint64_t cells = start_row(cutter, c.rows, table, row, depth == 0);
    // The cells of a table max_table_depth deep are not searched for tables.
    bool tables = depth + 1 < max_table_depth;
    arena_mark cellmark = mark(c.rows);
    for (std::uint64_t k = 0; k < cells; ++k) {
        node_list content = cell_content(c, next_cell(cutter, c.rows), tables);
        if (!write_plain_cell(c.w, celltag, content.first))
            write_on(c, write_cell(c.w, new_container(c.rows, celltag, content)), depth + 1);
        release_after(c.rows, cellmark);
        if (failed(c.w))
            break;
    }
    release_after(c.rows, m);
}

// Writes the rows of a table that a walk reached, at the given depth.
void write_table(conversion& c, const node* table, std::size_t depth)
{
    if (c.cutters.size() == depth)
        c.cutters.push_back(std::make_unique<row_cutter>());
    row_cutter& cutter = *c.cutters[depth];
    for (const node* row = table->children; row && !failed(c.w); row = row->next) {
        write_row_start(c.w, row);
        write_row(c, cutter, table, row, depth);
        write_row_end(c.w, row);
    }
}

// Writes a restructured piece of the document.
void write_piece(conversion& c, node* piece)
{
    write_on(c, write_list(c.w, piece), 0);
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
    return d.piece.nodes.first != p && !c.options.onepiece && d.marginlist == listkind::none && p->indent == 0 &&
           p->listtype == listkind::none;
}

// Adds p, the next paragraph of the input, to the top-level list. Returns the
// first node of the piece that p ends, restructured and ready to be written,
// or none.
node* add_paragraph(conversion& c, node* p)
{
    document& d = c.doc;
    bool flat = d.piece.flat;
    placed where = add(d.piece, d.tables, p, c.nodes);
    if (where == placed::row)
        return nullptr;  // where a row stands does not matter

    if (d.marginlist != listkind::none && p->indent == 0 && p->listtype != listkind::none &&
        p->listtype != d.marginlist)
        d.marginlist = listkind::none;
    node* piece = nullptr;
    if (ends_piece(c, p)) {
        piece = finish(c, c.nodes, {split_before(d.piece.nodes, p), flat});
        d.piece.flat = true;  // p stands at the margin and is no list item
    }
    if (!d.started && where != placed::opens_table && p->listtype != listkind::none && p->indent == 0)
        d.marginlist = p->listtype;
    d.started = true;
    return piece;
}

// Ends the document. Returns its last piece, restructured, or none.
node* end_document(conversion& c)
{
    end_table_pass(c.doc.tables, c.doc.piece.nodes, c.nodes);
    return finish(c, c.nodes, c.doc.piece);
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

// Hands on the diagnostics of the lines before line, which are written:
// a nonzero return of the report function stops the conversion, as a write
// function's does.
void hand_on(conversion& c, std::uint64_t line)
{
    if (int stop = hand_on_before(*c.diag, line); stop && !c.w.out.error)
        c.w.out.error = stop;
}

int run(conversion& c, const source& in)
{
    c.in.characters = (c.options.options & TEXTWEAVE_CHARACTER_COLUMNS) != 0;
    if (int e = open_input(c.in, in, c.blocks, c.options.inputblock)) {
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
            // A piece cut short by a write that failed or stopped may not
            // have reported all its diagnostics: none after it are told.
            if (c.diag && !c.w.out.error)
                hand_on(c, p->firstline);
        }
        if (c.w.out.error)
            break;
        m = mark_all(c);
    }
    // After a failed read only complete pieces have been written: the last
    // piece is not.
    if (!c.in.error && !c.in.changed && !c.w.out.error) {
        if (node* piece = end_document(c))
            write_piece(c, piece);
        if (c.diag)
            hand_on(c, UINT64_MAX);
    }
    write_buffer(c.w.out);
    if (c.options.linevisits) {
        std::uint64_t visits = c.doc.tables.linevisits + c.celltables.linevisits;
        for (const auto& cutter : c.cutters)
            visits += cutter->linevisits;
        *c.options.linevisits = visits;
    }
    if (c.in.error) {
        errno = c.in.error;
        return TEXTWEAVE_ERROR_READ;
    }
    if (c.in.changed)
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
