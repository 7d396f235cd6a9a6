// SPDX-License-Identifier: MIT
#include "html5_check.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include <gumbo.h>

namespace {

// The leading fields of Gumbo's parse error, which its public header keeps
// to itself: the error's kind, its position, and a pointer to the byte of
// the parsed text where it was found.
struct gumbo_error_head {
    int type;
    GumboSourcePosition position;
    const char* original_text;
};

// A parsed fragment, freed with it.
struct parsed {
    GumboOptions options = kGumboDefaultOptions;
    GumboOutput* output;

    // A fragment, as the content of a body element, or a document.
    explicit parsed(std::string_view html, bool fragment = true)
    {
        if (fragment) {
            options.fragment_context = GUMBO_TAG_BODY;
            options.fragment_namespace = GUMBO_NAMESPACE_HTML;
        }
        output = gumbo_parse_with_options(&options, html.data(), html.size());
    }
    ~parsed() { gumbo_destroy_output(&options, output); }
    parsed(const parsed&) = delete;
    parsed& operator=(const parsed&) = delete;
};

// The length of the UTF-8 sequence at s[i] and its code point, or 0 when
// the byte there starts none: a stray continuation byte, an overlong form, a
// surrogate, a code point past U+10FFFF, or a sequence cut short.
std::size_t utf8_at(std::string_view s, std::size_t i, std::uint32_t& cp)
{
    auto b = [&](std::size_t k) { return std::uint32_t(static_cast<unsigned char>(s[k])); };
    std::uint32_t lead = b(i);
    std::size_t n = lead < 0x80 ? 1 : lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                    : lead >= 0xf0 && lead <= 0xf4                  ? 4
                                                                    : 0;
    if (n == 0 || i + n > s.size())
        return 0;
    cp = n == 1 ? lead : lead & (0x7f >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xc0) != 0x80)
            return 0;
        cp = cp << 6 | (b(i + k) & 0x3f);
    }
    constexpr std::uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    return n;
}

// A character that HTML does not allow in text: a control other than ASCII
// whitespace, or a noncharacter. NUL is not one of them: textweave never
// writes it.
bool is_disallowed(std::uint32_t cp)
{
    bool control = (cp >= 0x01 && cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\f' && cp != '\r') ||
                   (cp >= 0x7f && cp <= 0x9f);
    bool noncharacter = (cp >= 0xfdd0 && cp <= 0xfdef) || (cp & 0xfffe) == 0xfffe;
    return control || noncharacter;
}

}  // namespace

namespace {

html_fault check_parsed(std::string_view html, std::string_view input, bool fragment)
{
    bool held[256] = {};
    for (char c : input)
        held[static_cast<unsigned char>(c)] = true;
    // The fragment with each disallowed character and each byte that is not
    // UTF-8 made a "?", after checking that its bytes come from the input.
    std::string clean(html);
    for (std::size_t i = 0; i < clean.size();) {
        std::uint32_t cp = 0;
        std::size_t n = utf8_at(clean, i, cp);
        if (n != 0 && !is_disallowed(cp)) {
            i += n;
            continue;
        }
        n = std::max<std::size_t>(n, 1);
        for (std::size_t k = i; k < i + n; ++k) {
            if (!held[static_cast<unsigned char>(clean[k])])
                return {"a control character, noncharacter or byte that is not UTF-8 and not in the input", i};
            clean[k] = '?';
        }
        i += n;
    }
    parsed p(clean, fragment);
    const GumboVector& errors = p.output->errors;
    if (!fragment) {
        const GumboDocument& document = p.output->document->v.document;
        if (!document.has_doctype || std::string_view(document.name) != "html" || *document.public_identifier ||
            *document.system_identifier)
            return {"a page without the HTML5 doctype", 0};
    }
    if (errors.length == 0)
        return {nullptr, 0};
    std::size_t first = clean.size();
    for (unsigned k = 0; k < errors.length; ++k) {
        const auto* e = static_cast<const gumbo_error_head*>(errors.data[k]);
        const char* at = e->original_text;
        std::size_t offset = at >= clean.data() && at <= clean.data() + clean.size() ? std::size_t(at - clean.data())
                                                                                     : e->position.offset;
        first = std::min(first, offset);
    }
    return {"a parse error of an HTML5 parser", first};
}

}  // namespace

html_fault check_html5(std::string_view html, std::string_view input)
{
    return check_parsed(html, input, true);
}

html_fault check_html5_page(std::string_view html, std::string_view input)
{
    return check_parsed(html, input, false);
}
