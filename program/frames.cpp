// SPDX-License-Identifier: MIT
#include "frames.h"

#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <unistd.h>

#include "streams.h"

namespace {

// Reads the whole file into text. Returns 0 or the error number.
int read_file(const char* name, std::string& text)
{
    int fd = above_standard_streams(open(name, O_RDONLY | O_CLOEXEC));
    if (fd < 0)
        return errno;
    char block[1 << 16];
    int e = 0;
    for (;;) {
        ssize_t n = read(fd, block, sizeof block);
        if (n > 0) {
            text.append(block, std::size_t(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            e = errno;
            break;
        }
    }
    close(fd);
    return e;
}

}  // namespace

std::string make_frame(const frame_choice& choice, pages_frame& frame)
{
    if (!choice.template_file) {
        std::vector<pages_text> css;
        for (const char* address : choice.css)
            css.push_back({address, std::strlen(address)});
        pages_text lang = {choice.lang, choice.lang ? std::strlen(choice.lang) : 0};
        if (pages_frame_standard(&frame, lang, css.data(), css.size()) != 0)
            throw std::bad_alloc();
        return "";
    }
    std::string name = shown(choice.template_file);
    std::string text;
    if (int e = read_file(choice.template_file, text))
        return "template " + name + ": " + std::strerror(e);
    pages_template_error error;
    int e = pages_frame_template(&frame, text.data(), text.size(), &error);
    if (e == TEXTWEAVE_ERROR_MEMORY)
        throw std::bad_alloc();
    if (e == 0)
        return "";
    if (error.length == 0)  // no body
        return name + ": " + error.what + " placeholder";
    std::string where = name + ":" + std::to_string(error.line) + ": ";
    if (std::strcmp(error.what, "unknown placeholder") != 0)
        return where + error.what + " placeholder";
    return where + "unknown placeholder " + quoted(std::string_view(text).substr(error.at, error.length)) +
           "\nThe placeholders are {{title}}, {{body}}, {{toc}} and {{source}}.";
}

pages_request page_request(unsigned options, const page_settings& settings, const char* source)
{
    pages_request r{};
    r.options = options;
    r.contents = settings.contents;
    r.frame = settings.frame;
    r.title = {nullptr, 0};
    r.source = {source, source ? std::strlen(source) : 0};
    return r;
}
