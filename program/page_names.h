// SPDX-License-Identifier: MIT
// Where the batch mode puts each file's page: FILE's path read as a path
// below DIR, its last extension replaced by ".html". Empty and "." parts
// are dropped, and so is a leading "/" (an absolute path goes under DIR
// whole); ".." takes back the part before it, and one with no part before
// it would leave DIR, so that file is refused, as are two files with one
// page.
#ifndef TEXTWEAVE_PROGRAM_PAGE_NAMES_H
#define TEXTWEAVE_PROGRAM_PAGE_NAMES_H

#include <string>
#include <string_view>
#include <vector>

enum class place { below, outside, nameless };

// The page of input below DIR, into page: below, or why there is none.
place page_of(std::string_view input, std::string& page);

// A file to convert and its page below DIR.
struct job {
    const char* input;  // as given
    std::string page;
};

// Why nothing is to be converted: a file that has no page below DIR (where
// is outside or nameless), or one whose page an earlier file has already
// (where is below, and first names that file).
struct page_problem {
    place where;
    const char* file;
    const char* first = nullptr;
    std::string page;
};

// The jobs of files, in their order, into jobs. Gives the problems found;
// nothing is to be converted unless there is none.
std::vector<page_problem> plan_pages(const std::vector<const char*>& files, std::vector<job>& jobs);

#endif
