// SPDX-License-Identifier: MIT
#include "output.h"

#include <cassert>

output::output(write_function* w, void* c, std::size_t n) : write(w), context(c), buffer(new char[n]), size(n)
{
    assert(n >= smallest_output_buffer);
}

namespace {

void write_block(output& out, const char* s, std::size_t n)
{
    if (out.error || n == 0)
        return;
    out.error = out.write(out.context, s, n);
}

}  // namespace

void write_buffer(output& out)
{
    write_block(out, out.buffer.get(), out.used);
    out.used = 0;
}

void spill(output& out, const char* s, std::size_t n)
{
    write_buffer(out);
    if (n >= out.size) {
        write_block(out, s, n);
        return;
    }
    std::memcpy(out.buffer.get(), s, n);
    out.used = n;
}
