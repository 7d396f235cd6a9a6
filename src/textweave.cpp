// SPDX-License-Identifier: MIT
// The C interface of the library.
#include "textweave.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "convert.h"

int textweave_convert(const char* text, size_t length, textweave_write_fn* write, void* context)
{
    source in;
    in.text = text;
    in.length = length;
    return convert(in, write, context);
}

int textweave_convert_fd(int fd, unsigned flags, textweave_write_fn* write, void* context)
{
    if (fd < 0) {  // no descriptor, which a source would take for input in memory
        errno = EBADF;
        return TEXTWEAVE_ERROR_READ;
    }
    source in;
    in.fd = fd;
    in.whole = flags & TEXTWEAVE_READ_WHOLE;
    return convert(in, write, context);
}

namespace {

// The fragment being gathered by textweave_to_html.
struct gathered {
    char* bytes = nullptr;
    std::size_t length = 0;
    std::size_t room = 0;
};

int gather(void* context, const char* bytes, std::size_t length)
{
    auto* g = static_cast<gathered*>(context);
    if (length >= g->room - g->length) {  // room for the NUL after the fragment, too
        std::size_t room = g->room ? g->room : 4096;
        while (length >= room - g->length) {
            if (room > SIZE_MAX / 2)
                return 1;
            room *= 2;
        }
        void* p = std::realloc(g->bytes, room);
        if (!p)
            return 1;
        g->bytes = static_cast<char*>(p);
        g->room = room;
    }
    std::memcpy(g->bytes + g->length, bytes, length);
    g->length += length;
    return 0;
}

}  // namespace

char* textweave_to_html(const char* text, size_t length, size_t* html_length)
{
    gathered g;
    if (textweave_convert(text, length, gather, &g) != 0 || (!g.bytes && gather(&g, "", 0) != 0)) {
        std::free(g.bytes);
        return nullptr;
    }
    g.bytes[g.length] = '\0';
    if (html_length)
        *html_length = g.length;
    return g.bytes;
}

void textweave_free(char* html)
{
    std::free(html);
}

const char* textweave_version(void)
{
    return TEXTWEAVE_VERSION_STRING;
}
