// textweave: plain text with a few light conventions on standard input, the
// matching HTML fragment on standard output. Arguments are ignored.
#include <cstdio>

#include "convert.h"

int main()
{
    return convert(stdin, stdout, stderr);
}
