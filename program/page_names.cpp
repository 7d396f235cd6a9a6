// SPDX-License-Identifier: MIT
#include "page_names.h"

#include <unordered_map>

place page_of(std::string_view input, std::string& page)
{
    std::vector<std::string_view> parts;
    while (!input.empty()) {
        std::size_t slash = input.find('/');
        std::string_view part = input.substr(0, slash);
        input = slash == input.npos ? std::string_view() : input.substr(slash + 1);
        if (part == "..") {
            if (parts.empty())
                return place::outside;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
    }
    if (parts.empty())
        return place::nameless;
    page.clear();
    for (std::string_view part : parts)
        page.append(part).push_back('/');
    page.pop_back();
    std::size_t name = page.size() - parts.back().size();
    std::size_t dot = page.rfind('.');
    if (dot != page.npos && dot > name)
        page.resize(dot);
    page += ".html";
    return place::below;
}

std::vector<page_problem> plan_pages(const std::vector<const char*>& files, std::vector<job>& jobs)
{
    std::vector<page_problem> problems;
    jobs.reserve(jobs.size() + files.size());  // the keys of owner view the pages in place
    std::unordered_map<std::string_view, const char*> owner;
    owner.reserve(files.size());
    for (const char* file : files) {
        job j{file, {}};
        place p = page_of(file, j.page);
        if (p != place::below) {
            problems.push_back({p, file, nullptr, {}});
            continue;
        }
        const job& added = jobs.emplace_back(std::move(j));
        auto [first, fresh] = owner.emplace(added.page, file);
        if (!fresh)
            problems.push_back({place::below, file, first->second, added.page});
    }
    return problems;
}
