// SPDX-License-Identifier: MIT
#include "program_run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void spill(const std::string& path, std::string_view bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

scratch_folder::scratch_folder()
{
    std::string pattern = testing::TempDir() + "textweave_XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    path_ = pattern;
    chmod(path_.c_str(), 0755);
}

scratch_folder::~scratch_folder()
{
    // Folders that a case left without write permission are emptied too.
    namespace fs = std::filesystem;
    std::error_code e;
    for (auto it = fs::recursive_directory_iterator(path_, e); it != fs::recursive_directory_iterator(); it.increment(e)) {
        if (it->is_directory(e))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, e);
    }
    fs::remove_all(path_, e);
}

std::string scratch_folder::operator/(std::string_view name) const
{
    return path_ + "/" + std::string(name);
}

std::string shell_word(std::string_view text)
{
    std::string word = "'";
    for (char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

run_result shell(const std::string& script, const std::string& folder)
{
    // Beside the scratch folders, so that listing one does not find them.
    std::string base = testing::TempDir() + "textweave_run_" + std::to_string(getpid());
    std::string out = base + ".out", err = base + ".err";
    std::string command = "cd '" + folder + "' && TW='" + executable + "' && export TW && (" + script + ") >" + out +
                          " 2>" + err;
    int status = std::system(command.c_str());
    run_result r{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), slurp(out), slurp(err)};
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

std::string converted(const std::string& file, const std::string& options)
{
    run_result r = shell("$TW " + options + " <'" + file + "'");
    EXPECT_EQ(r.status, 0) << file << ": " << r.err;
    return r.out;
}

std::optional<std::string> unprivileged(const std::string& folder)
{
    if (geteuid() != 0)
        return "";
    std::string setpriv = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    // nobody must reach the folder and the program, which a checkout in
    // root's home would keep from it.
    if (shell(setpriv + "ls . >/dev/null && " + setpriv + "$TW --version >/dev/null", folder).status != 0)
        return std::nullopt;
    return setpriv;
}

std::vector<std::string> files_below(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code e;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, e);
         it != std::filesystem::recursive_directory_iterator(); it.increment(e)) {
        if (!it->is_directory())
            files.push_back(std::filesystem::relative(it->path(), folder).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}
