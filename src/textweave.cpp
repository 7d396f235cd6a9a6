// SPDX-License-Identifier: MIT
// The C interface of the library: its arguments checked, then handed to the
// driver.
#include "textweave.h"

#include <cerrno>
#include <cstdlib>

#include "convert.h"
#include "sinks.h"

namespace {

constexpr unsigned known_options =
    TEXTWEAVE_CHARACTER_COLUMNS | TEXTWEAVE_SAFE_LINKS | TEXTWEAVE_HEADING_IDS | TEXTWEAVE_SOURCE_LINES;
constexpr unsigned known_flags = TEXTWEAVE_READ_WHOLE;

// 0 when the arguments that every conversion takes are good, else the error.
int check(unsigned options, textweave_write_fn* write, textweave_report_fn* report = nullptr)
{
    if (!write && !report)
        return TEXTWEAVE_ERROR_ARGUMENT;
    if (options & ~known_options)
        return TEXTWEAVE_ERROR_OPTION;
    return 0;
}

// What a conversion that writes nothing writes to.
int discard(void*, const char*, size_t)
{
    return 0;
}

// Converts text, whose arguments are checked, as o tells.
int convert_text(const char* text, size_t length, textweave_write_fn* write, void* context, const convert_options& o)
{
    if (!text && length > 0)
        return TEXTWEAVE_ERROR_ARGUMENT;
    source in;
    in.text = text ? text : "";
    in.length = length;
    return convert(in, write ? write : discard, context, o);
}

int convert_fd(int fd, unsigned flags, textweave_write_fn* write, void* context, const convert_options& o)
{
    if (flags & ~known_flags)
        return TEXTWEAVE_ERROR_OPTION;
    if (fd < 0) {  // no descriptor, which a source would take for input in memory
        errno = EBADF;
        return TEXTWEAVE_ERROR_READ;
    }
    source in;
    in.fd = fd;
    in.whole = flags & TEXTWEAVE_READ_WHOLE;
    return convert(in, write ? write : discard, context, o);
}

convert_options options_of(unsigned options, textweave_report_fn* report = nullptr, void* context = nullptr)
{
    convert_options o;
    o.options = options;
    o.report = report;
    o.reportcontext = context;
    return o;
}

}  // namespace

int textweave_convert_with(const char* text, size_t length, unsigned options, textweave_write_fn* write,
                           void* context)
{
    if (int e = check(options, write))
        return e;
    return convert_text(text, length, write, context, options_of(options));
}

int textweave_convert(const char* text, size_t length, textweave_write_fn* write, void* context)
{
    return textweave_convert_with(text, length, 0, write, context);
}

int textweave_convert_reporting(const char* text, size_t length, unsigned options, textweave_write_fn* write,
                                void* context, textweave_report_fn* report, void* report_context)
{
    if (int e = check(options, write, report))
        return e;
    return convert_text(text, length, write, context, options_of(options, report, report_context));
}

int textweave_check(const char* text, size_t length, unsigned options, textweave_report_fn* report, void* context)
{
    if (!report)
        return TEXTWEAVE_ERROR_ARGUMENT;
    return textweave_convert_reporting(text, length, options, nullptr, nullptr, report, context);
}

int textweave_convert_fd_with(int fd, unsigned flags, unsigned options, textweave_write_fn* write, void* context)
{
    if (int e = check(options, write))
        return e;
    return convert_fd(fd, flags, write, context, options_of(options));
}

int textweave_convert_fd(int fd, unsigned flags, textweave_write_fn* write, void* context)
{
    return textweave_convert_fd_with(fd, flags, 0, write, context);
}

int textweave_convert_fd_reporting(int fd, unsigned flags, unsigned options, textweave_write_fn* write,
                                   void* context, textweave_report_fn* report, void* report_context)
{
    if (int e = check(options, write, report))
        return e;
    return convert_fd(fd, flags, write, context, options_of(options, report, report_context));
}

int textweave_convert_keeping(const char* text, size_t length, unsigned options, textweave_keep_fn* keep,
                              void* context, textweave_report_fn* report, void* report_context)
{
    if (!keep)
        return TEXTWEAVE_ERROR_ARGUMENT;
    if (int e = check(options, discard, report))
        return e;
    convert_options o = options_of(options, report, report_context);
    o.keep = keep;
    return convert_text(text, length, discard, context, o);
}

int textweave_convert_fd_keeping(int fd, unsigned flags, unsigned options, textweave_keep_fn* keep, void* context,
                                 textweave_report_fn* report, void* report_context)
{
    if (!keep)
        return TEXTWEAVE_ERROR_ARGUMENT;
    if (int e = check(options, discard, report))
        return e;
    convert_options o = options_of(options, report, report_context);
    o.keep = keep;
    return convert_fd(fd, flags, discard, context, o);
}

char* textweave_to_html_with(const char* text, size_t length, unsigned options, size_t* html_length, int* error)
{
    gathered g = {nullptr, 0, 0};
    int e = textweave_convert_with(text, length, options, gather, &g);
    if (e == 0)
        e = gather_end(&g);
    if (error)
        *error = e;
    if (e != 0) {
        std::free(g.bytes);
        return nullptr;
    }
    if (html_length)
        *html_length = g.length;
    return g.bytes;
}

char* textweave_to_html(const char* text, size_t length, size_t* html_length)
{
    return textweave_to_html_with(text, length, 0, html_length, nullptr);
}

void textweave_free(char* html)
{
    std::free(html);
}

const char* textweave_version(void)
{
    return TEXTWEAVE_VERSION_STRING;
}

const char* textweave_error_message(int code)
{
    switch (code) {
    case 0:
        return "Success";
    case TEXTWEAVE_ERROR_MEMORY:
        return "Out of memory";
    case TEXTWEAVE_ERROR_READ:
        return "The input could not be read";
    case TEXTWEAVE_ERROR_CHANGED:
        return "File changed while it was read";
    case TEXTWEAVE_ERROR_OPTION:
        return "Unknown option";
    case TEXTWEAVE_ERROR_ARGUMENT:
        return "Invalid argument";
    default:
        return code > 0 ? "Stopped by the write function" : "Unknown error";
    }
}
