// SPDX-License-Identifier: MIT
#include "write/output.h"

output::output(write_function* w, void* c) : write(w), context(c), buffer(new char[output_buffer_size]) {}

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
    if (n >= output_buffer_size) {
        write_block(out, s, n);
        return;
    }
    std::memcpy(out.buffer.get(), s, n);
    out.used = n;
}
