// SPDX-License-Identifier: MIT
// What the program makes of each input beside the library's options word:
// a table of contents, and a whole page in the built-in frame or in a
// template's (pages/pages.h, which the program and the bindings share).
#ifndef TEXTWEAVE_PROGRAM_FRAMES_H
#define TEXTWEAVE_PROGRAM_FRAMES_H

#include <string>
#include <vector>

#include "pages.h"

// What the command line asks of a page.
struct frame_choice {
    bool page = false;  // --page, or a template
    const char* lang = nullptr;
    std::vector<const char*> css;
    const char* template_file = nullptr;
};

// Makes the frame that choice asks for into frame: the template's, read
// whole, or the built-in one. Returns "", or the message of why the
// template makes none (it cannot be read, names an unknown placeholder, or
// places the body other than once). Throws std::bad_alloc when memory
// runs out.
std::string make_frame(const frame_choice& choice, pages_frame& frame);

// What is made of each input: a fragment, with a table of contents, or a
// page in frame.
struct page_settings {
    bool contents = false;
    const pages_frame* frame = nullptr;

    bool any() const { return contents || frame; }
};

// The request of pages_write for an input named source (nullptr for none).
pages_request page_request(unsigned options, const page_settings& settings, const char* source);

#endif
