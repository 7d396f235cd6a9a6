#include "convert.h"

#include <cstring>

#include "arena.h"
#include "markup.h"
#include "reader.h"
#include "writer.h"

int convert(std::FILE* in, std::FILE* out, std::FILE* err, bool onepiece)
{
    reader r;
    if (int e = read_input(in, r)) {
        std::fprintf(err, "textweave: standard input: %s\n", std::strerror(e));
        return 1;
    }

    output o(out);
    document d;
    d.onepiece = onepiece;
    // Each piece is written as soon as it is complete, and its memory is taken
    // back: all of it but what was allocated from the mark on, which holds the
    // paragraph that starts the next piece.
    arena_position mark = arena_mark();
    while (paragraph* p = read_paragraph(r)) {
        if (paragraph* piece = markup_document(d, p)) {
            write_paragraphs(o, piece, false);
            arena_release_before(mark);
        }
        if (o.error)
            break;
        mark = arena_mark();
    }
    if (paragraph* piece = end_document(d))
        write_paragraphs(o, piece, false);
    arena_release_all();

    if (int e = flush_output(o)) {
        std::fprintf(err, "textweave: standard output: %s\n", std::strerror(e));
        return 1;
    }
    return 0;
}
