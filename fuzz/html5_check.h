// SPDX-License-Identifier: MIT
// A check of textweave's output by an independent HTML5 parser (Gumbo), for
// the fuzz target and the tests: the fragment, parsed as the content of a
// body element, must give no parse error, but for the characters that HTML
// does not allow in text, which textweave writes as the input has them.
#ifndef TEXTWEAVE_FUZZ_HTML5_CHECK_H
#define TEXTWEAVE_FUZZ_HTML5_CHECK_H

#include <string_view>

#include "html_check.h"

// Checks html, the output for input:
// - the characters that HTML does not allow in text (C0 controls other than
//   tab, newline, form feed and carriage return; DEL; the C1 controls;
//   Unicode's noncharacters) and bytes that are not UTF-8, whose parse
//   errors are the input's, are in the output only as bytes that the input
//   holds too;
// - with those set aside, the parser reports no error.
html_fault check_html5(std::string_view html, std::string_view input);

// The same of a whole page, parsed as a document: it must also open with
// the HTML5 doctype.
html_fault check_html5_page(std::string_view html, std::string_view input);

#endif
