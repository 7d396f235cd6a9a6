// The block writer and the inline markup: the tree as HTML.
#ifndef TEXTWEAVE_WRITER_H
#define TEXTWEAVE_WRITER_H

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "paragraph.h"

// An output stream with a large buffer of its own, so that HTML is written
// in big blocks. After a failed write nothing more is written.
struct output {
    explicit output(std::FILE* stream);
    ~output();
    output(const output&) = delete;
    output& operator=(const output&) = delete;

    std::FILE* stream;
    char* buffer;
    std::size_t used = 0;
    int error = 0;  // error number of the first failed write, or 0
};

// Writes what is buffered and flushes the stream. Returns out.error.
int flush_output(output& out);

// Writes a sibling list as HTML. singlechild is true when the list is a
// container's children and has exactly one node: a plain paragraph is then
// written without a "p" element.
void write_paragraphs(output& out, paragraph* first, bool singlechild);


#endif
