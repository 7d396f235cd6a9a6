// SPDX-License-Identifier: MIT
// Diagnostics: the places where the text almost follows a convention,
// reported by the code that decides, with a message that names the fix.
// A conversion makes them only when it is asked to: each stage then holds
// a pointer to the conversion's sink, and none otherwise.
//
// A stage names a place by the line of the input and a byte of that line
// as the stage sees it, which may lie in the line as read, in the line with
// its tabs expanded for a table, or in a table cell's slice of either. The
// sink knows the lines of the paragraphs of the document still held, as
// read and as they stand, and makes of the byte its column in the line as
// read. Reports are held until the part of the document they fall in is
// written, then handed on in the order of their places, each place and
// code once.
#ifndef TEXTWEAVE_DIAGNOSTICS_H
#define TEXTWEAVE_DIAGNOSTICS_H

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "base/node.h"

// What the sink hands on, one diagnostic: its place, its code and its
// message (the C interface's textweave_diagnostic, field for field).
struct diagnostic {
    std::uint64_t line;
    std::uint64_t column;
    const char* code;
    const char* message;
};

// Takes a diagnostic; returns 0 to go on, or nonzero to stop.
using report_function = int(void* context, const diagnostic& d);

struct diagnostics {
    report_function* report = nullptr;
    void* context = nullptr;
    // The report function's nonzero return, after which nothing more is
    // reported.
    int stopped = 0;

    // A paragraph of the document: its lines as read and as they stand
    // (the same but for one whose tabs were expanded).
    struct paragraph {
        std::uint64_t firstline;
        std::uint32_t nlines;
        bool characters;  // its columns count characters
        const char* raw;
        const std::uint32_t* rawbounds;
        const char* text;
        const std::uint32_t* bounds;
    };
    std::deque<paragraph> paragraphs;  // by their first lines

    struct pending {
        std::uint64_t line;
        std::uint64_t column;
        const char* code;
        std::string message;
    };
    std::vector<pending> reports;
};

// Records p, a paragraph of the document just read, whose lines are as read.
void hold_paragraph(diagnostics& d, const node* p);

// Records that p, a paragraph held, now has its tabs expanded.
void hold_expanded(diagnostics& d, const node* p);

// Reports a diagnostic at the byte at, in line lineno of the input as a
// stage sees it. code is a static string.
void report(diagnostics& d, std::uint64_t lineno, const char* at, const char* code, std::string message);

// The column, from 1, in line lineno as read, of the byte at of that line
// as a stage sees it; 1 where the line is not held.
std::uint64_t column_of(const diagnostics& d, std::uint64_t lineno, const char* at);

// The column, from 1, of the byte at in line lineno as the rules of
// columns count it: the line's tabs expanded, each character one column or,
// where the paragraph counts characters, its width; 1 where the line is not
// held.
std::uint64_t rule_column(const diagnostics& d, std::uint64_t lineno, const char* at);

// Hands on the reports of the lines before line, in order, and forgets
// them, with the paragraphs that start before line. Returns the report
// function's nonzero return, or 0.
int hand_on_all_before(diagnostics& d, std::uint64_t line);

inline int hand_on_before(diagnostics& d, std::uint64_t line)
{
    // Most pieces are one paragraph, and report nothing.
    if (d.reports.empty() && d.paragraphs.size() <= 2) [[likely]] {
        while (!d.paragraphs.empty() && d.paragraphs.front().firstline < line)
            d.paragraphs.pop_front();
        return 0;
    }
    return hand_on_all_before(d, line);
}

// A character of the text as a message names it: in quotes when it shows
// (printable ASCII, or valid UTF-8 that is no control), else as U+XXXX or
// as the byte 0xXX.
std::string quoted_character(const char* s, const char* e);

// n in decimal digits, as messages write numbers.
std::string decimal(std::uint64_t n);

#endif
