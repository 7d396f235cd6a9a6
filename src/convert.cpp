#include "convert.h"

#include <cstring>

#include <sys/stat.h>

#include "arena.h"
#include "markup.h"
#include "reader.h"
#include "writer.h"

namespace {

// True when both streams are the same file, as in "textweave <f >>f", where
// what is written would be read back if the file were read a second time.
bool same_file(std::FILE* a, std::FILE* b)
{
    struct stat sa, sb;
    int fa = fileno(a), fb = fileno(b);
    return fa >= 0 && fb >= 0 && fstat(fa, &sa) == 0 && fstat(fb, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

int report(std::FILE* err, const char* stream, int error)
{
    std::fprintf(err, "textweave: standard %s: %s\n", stream, std::strerror(error));
    return 1;
}

}  // namespace

int convert(std::FILE* in, std::FILE* out, std::FILE* err, bool onepiece)
{
    reader r;
    if (int e = open_input(in, r, !same_file(in, out))) {
        arena_release_all();
        return report(err, "input", e);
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
        if (o.error || r.error)
            break;
        mark = arena_mark();
    }
    // A regular file is read again as it is converted; should that reading
    // fail, what was converted so far has been written, and the error is
    // reported all the same.
    if (!r.error) {
        if (paragraph* piece = end_document(d))
            write_paragraphs(o, piece, false);
    }
    arena_release_all();

    int e = flush_output(o);
    if (r.error)
        return report(err, "input", r.error);
    if (e)
        return report(err, "output", e);
    return 0;
}
