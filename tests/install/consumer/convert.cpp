// SPDX-License-Identifier: MIT
// A C++ program that converts standard input to standard output with
// textweave_to_html_with. It defines, as a program of its own might, the
// names that the library uses inside, in C++'s forms (a class's constructor
// and destructor, a function of the same parameter types, an inline
// variable; without optimisation, so that inline ones are compiled too): linked beside the static library, they must neither clash
// with the library's nor take their place.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

#include <textweave.h>

int wide_lanes = 42;
inline constexpr char tag_tr[] = "<tr>";

struct arena {
    arena(std::size_t first, std::size_t most, std::size_t step);
    ~arena();
    std::size_t size;
};
arena::arena(std::size_t first, std::size_t most, std::size_t step) : size(first + most + step) {}
arena::~arena() { size = 0; }

// Defined in the class, so compiled into a section group (COMDAT) of the
// destructor's name, as the library's own is.
struct table_layout {
    ~table_layout() { columns = 0; }
    int columns = 3;
};

struct node;
struct node_list {
    int length = 0;
};
void append(node_list& list, node*) { list.length += 2; }

struct source {
    int kind = 1;
};
struct convert_options {
    int options = 4;
};
int convert(const source& in, int (*)(void*, const char*, unsigned long), void*, const convert_options& options)
{
    return in.kind + options.options;
}

static bool names_hold()
{
    arena a(1, 2, 3);
    table_layout layout;
    node_list list;
    append(list, nullptr);
    return wide_lanes == 42 && std::strcmp(tag_tr, "<tr>") == 0 && a.size == 6 && layout.columns == 3 &&
           list.length == 2 && convert(source{}, nullptr, nullptr, convert_options{}) == 5;
}

int main()
{
    if (!names_hold()) {
        std::cerr << "convert: the program's own names do not hold its values\n";
        return 2;
    }
    std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    std::size_t length = 0;
    int error = 0;
    char* html = textweave_to_html_with(text.data(), text.size(), 0, &length, &error);
    if (!html) {
        std::cerr << "convert: " << textweave_error_message(error) << '\n';
        return 1;
    }
    bool written = std::fwrite(html, 1, length, stdout) == length && std::fflush(stdout) == 0;
    textweave_free(html);
    if (!written) {
        std::perror("convert: standard output");
        return 1;
    }
    return 0;
}
