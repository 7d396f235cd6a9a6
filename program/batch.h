// SPDX-License-Identifier: MIT
// The batch mode, textweave --output-dir=DIR FILE...: each file converted
// as a document of its own to a page under DIR, by worker threads in one
// process.
#ifndef TEXTWEAVE_PROGRAM_BATCH_H
#define TEXTWEAVE_PROGRAM_BATCH_H

#include <vector>

#include "frames.h"

// What --output-dir converts: each of files, as a document of its own, to a
// page under output_dir, by workers threads (0: one for each processor that
// the process may run on), with the library's options word, as pages asks
// (a table of contents, a whole page); with update, only the files newer
// than their pages, the others left as they are.
struct batch_settings {
    unsigned options = 0;
    const char* output_dir = nullptr;
    unsigned workers = 0;
    bool update = false;
    page_settings pages;
    std::vector<const char*> files;
};

// Converts them. Returns the exit status: 0 when every page was written or
// skipped, 1 when any file failed or nothing could be converted; a signal
// that stops the batch ends the process by that signal.
int convert_batch(const batch_settings& settings);

#endif
