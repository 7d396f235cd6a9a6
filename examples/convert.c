// SPDX-License-Identifier: MIT
// Converts standard input to standard output with textweave_convert.
//
//   cc convert.c $(pkg-config --cflags --libs textweave) -o convert
//   ./convert < sample.txt > sample.html
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <textweave.h>

// Writes one block of the fragment to the stream in context. A positive
// error number stops the conversion, which then returns it.
static int write_block(void *context, const char *bytes, size_t length)
{
    if (fwrite(bytes, 1, length, context) == length)
        return 0;
    return errno ? errno : EIO;
}

// Reads the whole stream into a new buffer. Returns NULL, errno set, when a
// read failed or memory ran out.
static char *read_all(FILE *in, size_t *length)
{
    size_t room = 65536, used = 0;
    char *text = malloc(room);
    while (text) {
        used += fread(text + used, 1, room - used, in);
        if (used < room)
            break;
        char *larger = realloc(text, room *= 2);
        if (!larger)
            free(text);
        text = larger;
    }
    if (text && ferror(in)) {
        free(text);
        return NULL;
    }
    *length = used;
    return text;
}

int main(void)
{
    size_t length;
    char *text = read_all(stdin, &length);
    if (!text) {
        perror("convert: standard input");
        return 1;
    }
    int status = textweave_convert(text, length, write_block, stdout);
    free(text);
    if (status == 0 && fflush(stdout) != 0)
        status = errno ? errno : EIO;
    if (status == TEXTWEAVE_ERROR_MEMORY) {
        fputs("convert: out of memory\n", stderr);
        return 1;
    }
    if (status != 0) {
        fprintf(stderr, "convert: standard output: %s\n", strerror(status));
        return 1;
    }
    return 0;
}
