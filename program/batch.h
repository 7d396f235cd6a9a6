// SPDX-License-Identifier: MIT
// The batch mode, textweave --output-dir=DIR FILE...: each file converted
// as a document of its own to a page under DIR, by worker threads in one
// process.
#ifndef TEXTWEAVE_PROGRAM_BATCH_H
#define TEXTWEAVE_PROGRAM_BATCH_H

#include <vector>

#include "frames.h"
#include "warnings.h"

// What --output-dir converts: each of files, as a document of its own, to a
// page under output_dir, by workers threads (0: one for each processor that
// the process may run on), with the library's options word, as pages asks
// (a table of contents, a whole page); with update, only the files newer
// than their pages, the others left as they are; with warnings, each
// file's diagnostics told on standard error in format, all of a file's
// together and the files in their order; with check, only those, and no
// page written nor DIR made.
struct batch_settings {
    unsigned options = 0;
    const char* output_dir = nullptr;
    unsigned workers = 0;
    bool update = false;
    page_settings pages;
    std::vector<const char*> files;
    bool warnings = false;
    warning_format format = warning_format::text;
    bool check = false;
};

// Converts them. Returns the exit status: 0 when every page was written or
// skipped (or with check, every file checked and no diagnostic found), 1
// when any file failed or nothing could be converted, 3 with check when
// every file was checked and some had diagnostics; a signal that stops the
// batch ends the process by that signal.
int convert_batch(const batch_settings& settings);

#endif
