// SPDX-License-Identifier: MIT
#include "streams.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "textweave.h"

int write_all(int fd, const char* bytes, std::size_t length)
{
    while (length > 0) {
        errno = 0;
        ssize_t n = write(fd, bytes, length);
        if (n > 0) {
            bytes += n;
            length -= std::size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return errno ? errno : EIO;
        }
    }
    return 0;
}

void report(std::string_view message)
{
    std::string line = "textweave: ";
    line.append(message).append("\n");
    write_all(STDERR_FILENO, line.data(), line.size());
}

void report(std::string_view what, std::string_view why)
{
    report(std::string(what).append(": ").append(why));
}

int above_standard_streams(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    int e = errno;
    close(fd);
    errno = e;
    return moved;
}

failure conversion_failure(int e, int read_errno)
{
    switch (e) {
    case TEXTWEAVE_ERROR_READ:
        return {failure::input, std::strerror(read_errno)};
    case TEXTWEAVE_ERROR_CHANGED:
        return {failure::input, textweave_error_message(e)};
    case TEXTWEAVE_ERROR_MEMORY:
        return {failure::neither, "out of memory"};
    case TEXTWEAVE_ERROR_OPTION:
    case TEXTWEAVE_ERROR_ARGUMENT:
        return {failure::neither, textweave_error_message(e)};
    default:
        return {failure::output, std::strerror(e)};
    }
}
