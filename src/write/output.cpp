// SPDX-License-Identifier: MIT
#include "write/output.h"

#include <new>

namespace {

char* new_buffer(std::size_t n)
{
    auto* p = static_cast<char*>(std::malloc(n));
    if (!p)
        throw std::bad_alloc();
    return p;
}

void write_block(output& out, const char* s, std::size_t n)
{
    if (out.error || n == 0)
        return;
    if (out.keep) {  // the n bytes at s, which are not the buffer's, as a block of their own
        char* block = new_buffer(n);
        std::memcpy(block, s, n);
        out.error = out.keep(out.context, block, n);
        return;
    }
    out.error = out.write(out.context, s, n);
}

}  // namespace

output::output(write_function* w, void* c) : write(w), context(c), buffer(new_buffer(output_buffer_size)) {}

void write_buffer(output& out)
{
    if (out.keep && !out.error && out.used > 0) {
        std::unique_ptr<char[], free_memory> full(new_buffer(output_buffer_size));
        full.swap(out.buffer);
        out.error = out.keep(out.context, full.release(), out.used);
        out.used = 0;
        return;
    }
    write_block(out, out.buffer.get(), out.used);
    out.used = 0;
}

void spill(output& out, const char* s, std::size_t n)
{
    write_buffer(out);
    if (n >= output_buffer_size) {
        write_block(out, s, n);
        return;
    }
    std::memcpy(out.buffer.get(), s, n);
    out.used = n;
}
