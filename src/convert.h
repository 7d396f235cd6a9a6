// SPDX-License-Identifier: MIT
// The driver: a conversion from start to end. It owns the state of one
// conversion and the order of the stages: paragraphs are read one at a time;
// the table pass takes each as it comes; the document is cut into pieces,
// each restructured by the list and block-quote passes and written as soon
// as nothing after it can change it, then given back; a table's rows are
// cut into cells, and the cells restructured, only as the writer reaches
// them, one row at a time.
#ifndef TEXTWEAVE_CONVERT_H
#define TEXTWEAVE_CONVERT_H

#include <cstddef>
#include <cstdint>

#include "write/output.h"
#include "read/reader.h"
#include "base/sizes.h"
#include "textweave.h"

struct convert_options {
    unsigned options = 0;  // the options word of textweave.h, known bits only
    // Restructures the whole document as one piece before anything is
    // written, which gives the same output with more memory: the tests and
    // the fuzz target check with it that cutting into pieces changes nothing.
    bool onepiece = false;
    std::size_t inputblock = default_input_block;
    // Where the number of lines that the table pass and the cutting of
    // rows looked at is stored at the end, when it is not none: a measure
    // of the work done, for the tests to bound.
    std::uint64_t* linevisits = nullptr;
    // Where the fragment's blocks go to be kept, instead of to the write
    // function, when it is not none.
    keep_function* keep = nullptr;
    // Where diagnostics go, if anywhere (textweave.h).
    textweave_report_fn* report = nullptr;
    void* reportcontext = nullptr;
};

// Converts what in holds and hands the HTML to write. Returns 0, an error of
// textweave.h (after TEXTWEAVE_ERROR_READ, errno holds the read's error),
// or the nonzero return of write.
int convert(const source& in, write_function* write, void* context, const convert_options& options = {});

#endif
