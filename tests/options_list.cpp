// SPDX-License-Identifier: MIT
#include "options_list.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

[[noreturn]] void bad_line(int line, const std::string& why)
{
    std::fprintf(stderr, "textweave_tests: %s:%d: %s\n", TEXTWEAVE_OPTIONS_LIST, line, why.c_str());
    std::exit(1);
}

// The fields of a line, separated by runs of tabs.
std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < line.size()) {
        std::size_t end = line.find('\t', at);
        if (end == std::string::npos)
            end = line.size();
        out.push_back(line.substr(at, end - at));
        at = line.find_first_not_of('\t', end);
        if (at == std::string::npos)
            break;
    }
    return out;
}

std::string unless_none(const std::string& field)
{
    return field == "-" ? "" : field;
}

std::vector<option_entry> read_list()
{
    std::ifstream in(TEXTWEAVE_OPTIONS_LIST);
    if (!in)
        bad_line(0, "cannot be read");
    std::vector<option_entry> list;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f = fields(line);
        if (f.size() != 8)
            bad_line(number, std::to_string(f.size()) + " fields, not 8");
        option_entry e;
        e.name = f[0];
        if (f[1] != "-") {
            char* end;
            long bit = std::strtol(f[1].c_str(), &end, 10);
            if (*end || bit < 0 || bit > 31)
                bad_line(number, "the bit " + f[1] + " is no number from 0 to 31");
            e.bit = int(bit);
        }
        e.kind = f[2];
        e.program = unless_none(f[3]);
        e.off = unless_none(f[4]);
        e.python = unless_none(f[5]);
        e.javascript = unless_none(f[6]);
        e.help = f[7];
        e.line = number;
        list.push_back(e);
    }
    return list;
}

}  // namespace

std::vector<std::string> flag_forms(const std::string& field)
{
    std::vector<std::string> forms;
    std::size_t at = 0;
    while (!field.empty()) {
        std::size_t comma = field.find(", ", at);
        forms.push_back(field.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos)
            break;
        at = comma + 2;
    }
    return forms;
}

std::string long_flag(const std::string& field)
{
    std::vector<std::string> forms = flag_forms(field);
    return forms.empty() ? "" : forms.back();
}

const std::vector<option_entry>& options_list()
{
    static const std::vector<option_entry> list = read_list();
    return list;
}

const option_entry* find_option(const std::string& name)
{
    for (const option_entry& e : options_list())
        if (e.name == name)
            return &e;
    return nullptr;
}
