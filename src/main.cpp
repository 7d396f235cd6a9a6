// SPDX-License-Identifier: MIT
// textweave: plain text with a few light conventions on standard input, the
// matching HTML fragment on standard output. Arguments are ignored.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "textweave.h"

namespace {

// Writes all the bytes to standard output. Returns 0, or the error number.
int write_out(void*, const char* bytes, size_t length)
{
    while (length > 0) {
        ssize_t n = write(STDOUT_FILENO, bytes, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno ? errno : EIO;
        }
        bytes += n;
        length -= size_t(n);
    }
    return 0;
}

// True when standard input and output are the same file, as in
// "textweave <f >>f", where what is written would be read back if the file
// were read a second time.
bool output_is_input()
{
    struct stat in, out;
    return fstat(STDIN_FILENO, &in) == 0 && fstat(STDOUT_FILENO, &out) == 0 && in.st_dev == out.st_dev &&
           in.st_ino == out.st_ino;
}

int fail(const char* what, const char* why)
{
    std::fprintf(stderr, "textweave: %s%s\n", what, why);
    return 1;
}

}  // namespace

int main()
{
    unsigned flags = output_is_input() ? TEXTWEAVE_READ_WHOLE : 0;
    int e = textweave_convert_fd(STDIN_FILENO, flags, write_out, nullptr);
    switch (e) {
    case 0:
        return 0;
    case TEXTWEAVE_ERROR_MEMORY:
        return fail("out of memory", "");
    case TEXTWEAVE_ERROR_READ:
        return fail("standard input: ", std::strerror(errno));
    case TEXTWEAVE_ERROR_CHANGED:
        return fail("standard input: ", textweave_error_message(e));
    default:
        return fail("standard output: ", std::strerror(e));
    }
}
