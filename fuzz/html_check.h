// SPDX-License-Identifier: MIT
// A check of textweave's output against the only HTML it can write, for the
// fuzz target and the pathological suite: whatever the input, the output must
// be made of these elements and escaped text.
#ifndef TEXTWEAVE_FUZZ_HTML_CHECK_H
#define TEXTWEAVE_FUZZ_HTML_CHECK_H

#include <cstddef>
#include <string_view>

// What is wrong with a fragment, and where; what is none when it is right.
struct html_fault {
    const char* what;
    std::size_t at;  // byte offset in the fragment
};

// Checks that html is a fragment this program can write:
// - the elements are "p", "h1" to "h3", "ul", "ol", "li", "blockquote",
//   "table", "tr", "th", "td", "strong", "em", "cite", "br", "img" with src
//   and alt, and "a" with href, each written exactly as the writer does;
// - "<", ">" and "\"" occur only as the syntax of those tags; every "&" starts
//   "&amp;", "&lt;", "&gt;" or "&quot;", in text and attribute values alike;
// - no NUL byte, and a newline only right after a block tag;
// - block elements nest properly and are all closed; "ul" and "ol" hold only
//   "li", "table" only "tr", "tr" only "th" or "td", and the rows of one table
//   have the same number of cells;
// - inline elements nest, each closed in the block that opened it, and no
//   link holds a link;
// - the fragment is empty or ends with a newline;
// - with safelinks, no address of a link or source of an image has a scheme,
//   as a browser reads it, other than http, https, ftp and mailto, or for an
//   image's source data with a media type of image/png, gif, jpeg or webp.
html_fault check_html(std::string_view html, bool safelinks = false);

// What the options word adds to that HTML.
struct html_expected {
    bool safelinks = false;  // as above
    // Every heading's opening tag, and none other, holds id="ID": ID not
    // empty, without whitespace, '"', '<', '>' or '&', and unique in the
    // fragment.
    bool heading_ids = false;
    // Every block element's opening tag but a cell's, and none other,
    // holds data-line="N", N a number from 1 without leading zeros, after
    // the id of a heading.
    bool source_lines = false;
};

// check_html with those expectations.
html_fault check_html(std::string_view html, const html_expected& expected);

#endif
