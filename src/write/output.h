// SPDX-License-Identifier: MIT
// The output: HTML gathered in a buffer and handed to a write function in
// large blocks.
#ifndef TEXTWEAVE_OUTPUT_H
#define TEXTWEAVE_OUTPUT_H

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/sizes.h"

// Takes the next block of output; returns 0 to go on, or nonzero to stop.
using write_function = int(void* context, const char* bytes, std::size_t length);

// Takes the next block of output to keep: malloc's memory that is the
// function's from the call on, whatever it returns.
using keep_function = int(void* context, char* block, std::size_t length);

struct free_memory {
    void operator()(char* p) const { std::free(p); }
};

struct output {
    output(write_function* write, void* context);

    write_function* write;
    void* context;
    std::unique_ptr<char[], free_memory> buffer;  // malloc's
    // Set, the blocks go to keep instead of write, each buffer given away
    // and a new one made.
    keep_function* keep = nullptr;
    std::size_t used = 0;
    // The write function's nonzero return, after which nothing more is
    // written; 0 while all goes well.
    int error = 0;
};

// Hands on what is buffered.
void write_buffer(output& out);

// Hands on what is buffered, then the n bytes at s, which did not fit:
// at once when they are as large as the buffer, else into the buffer.
void spill(output& out, const char* s, std::size_t n);

inline void put(output& out, const char* s, std::size_t n)
{
    if (n > output_buffer_size - out.used) {
        spill(out, s, n);
        return;
    }
    std::memcpy(out.buffer.get() + out.used, s, n);
    out.used += n;
}

inline void put(output& out, std::string_view s)
{
    put(out, s.data(), s.size());
}

inline void put(output& out, char c)
{
    if (out.used == output_buffer_size)
        write_buffer(out);
    out.buffer[out.used++] = c;
}

// Room for n bytes at the end of the buffer, n at most its size; what is
// buffered is handed on first if need be. Returns where they go.
inline char* room_for(output& out, std::size_t n)
{
    if (n > output_buffer_size - out.used)
        write_buffer(out);
    return out.buffer.get() + out.used;
}

#endif
