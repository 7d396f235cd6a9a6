/* SPDX-License-Identifier: MIT */
/* Names that the library uses inside, defined by a C program of its own as
   any program might: linked beside the static library, they must neither
   clash with the library's nor take their place. */
int wide_lanes = 42;
int narrow_lanes[2] = {4, 2};
const char entities[] = "&entities;";
const char tag_tr[] = "<tr>";
int output = 7;
int arena = 8;

int append(int a, int b)
{
    return a + b;
}

int convert(int x)
{
    return -x;
}
