// SPDX-License-Identifier: MIT
// The options of common/options.tsv, as the tests read them.
#ifndef TEXTWEAVE_TESTS_OPTIONS_LIST_H
#define TEXTWEAVE_TESTS_OPTIONS_LIST_H

#include <string>
#include <vector>

struct option_entry {
    std::string name;
    int bit = -1;  // -1 for none
    std::string kind;
    std::string program;  // as --help shows it, "" for none
    std::string off;
    std::string python;
    std::string javascript;
    std::string help;
    int line = 0;  // of the file, for messages
};

// The program's flags of an entry's program or off field: "-d, --output-dir=DIR"
// gives "-d" and "--output-dir=DIR".
std::vector<std::string> flag_forms(const std::string& field);

// The long form of the program's flag, as a command line writes it
// ("--output-dir=DIR", "--safe-links"); "" for none.
std::string long_flag(const std::string& field);

// Every line of common/options.tsv, in order. A line that is not eight
// fields, or a bit that is no number from 0 to 31, stops the test program
// with a message.
const std::vector<option_entry>& options_list();

// The entry that cases name name, or nullptr.
const option_entry* find_option(const std::string& name);

#endif
