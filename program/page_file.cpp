// SPDX-License-Identifier: MIT
#include "page_file.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "streams.h"

int make_folders(int at, const std::string& path)
{
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (mkdirat(at, folder.c_str(), 0777) != 0 && errno != EEXIST)
            return errno;
        if (slash == path.npos)
            return 0;
    }
}

namespace {

// Gives fd, an unnamed file, the name name in the folder at. Returns 0 or
// the error number.
int link_unnamed(int fd, int at, const char* name)
{
    if (linkat(fd, "", at, name, AT_EMPTY_PATH) == 0)
        return 0;
    if (errno != ENOENT)
        return errno;
    // Kernels that let only privileged processes link a descriptor itself
    // still link the file that its /proc entry stands for.
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, path, at, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

}  // namespace

bool links_unnamed_files(int dir)
{
    int fd = above_standard_streams(openat(dir, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600));
    if (fd < 0)
        return false;
    std::string name = ".textweave-" + std::to_string(getpid()) + ".probe";
    bool linked = link_unnamed(fd, dir, name.c_str()) == 0;
    if (linked)
        unlinkat(dir, name.c_str(), 0);
    close(fd);
    return linked;
}

void remove_hidden(const page_folder& f, page_slot& s)
{
    std::lock_guard held(s.lock);
    if (!s.hidden.empty())
        unlinkat(f.dir, s.hidden.c_str(), 0);
    s.hidden.clear();
}

int page_file::open(const job& j)
{
    std::size_t slash = j.page.rfind('/');
    std::string folder = slash == j.page.npos ? "." : j.page.substr(0, slash);
    int e = open_in(folder, j);
    if (e == ENOENT && folder != ".") {
        e = make_folders(f_.dir, folder);
        if (e == 0)
            e = open_in(folder, j);
    }
    return e;
}

int page_file::put_in_place(const job& j, const struct stat& input)
{
    // A signal waits for no link or rename. The thread that takes it may
    // remove the hidden file while it is renamed: the rename is then made
    // or fails, and the page is whole either way.
    if (!hidden_) {
        if (f_.stopping)
            return stopped;
        int e = link_unnamed(fd_, f_.dir, j.page.c_str());
        if (e != EEXIST)
            return e;
    }
    struct stat page;
    if (fstatat(f_.dir, j.page.c_str(), &page, 0) == 0 && page.st_dev == input.st_dev &&
        page.st_ino == input.st_ino)
        return own_page;
    if (!hidden_) {
        if (int e = hide(j, [&](const char* name) { return link_unnamed(fd_, f_.dir, name); }))
            return e;
    }
    if (f_.stopping)
        return stopped;
    if (renameat(f_.dir, hidden_name_.c_str(), f_.dir, j.page.c_str()) != 0) {
        int e = errno;
        return f_.stopping ? stopped : e;
    }
    std::lock_guard held(slot_.lock);
    slot_.hidden.clear();
    hidden_ = false;
    return 0;
}

int page_file::open_in(const std::string& folder, const job& j)
{
    if (f_.unnamed) {
        fd_ = above_standard_streams(openat(f_.dir, folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666));
        if (fd_ >= 0)
            return 0;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return errno;  // otherwise a file system below DIR without unnamed files
    }
    return hide(j, [&](const char* name) {
        fd_ = above_standard_streams(openat(f_.dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        return fd_ >= 0 ? 0 : errno;
    });
}

// Makes the hidden file beside j's page with make(name), which returns 0 or
// the error number, and records its name in the worker's slot. Returns 0,
// the error number, or stopped.
template <typename Make>
int page_file::hide(const job& j, Make make)
{
    // The name holds nothing of the page's, which may take all of the 255
    // bytes that a name can have: the process, the worker and the slot's
    // count make it unique, and a file that a process of the same number
    // left is passed over.
    std::size_t slash = j.page.rfind('/');
    std::string folder = j.page.substr(0, slash == j.page.npos ? 0 : slash + 1);
    std::string prefix = ".textweave-" + std::to_string(getpid()) + "-" + std::to_string(worker_) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = folder + prefix + std::to_string(slot_.made++) + ".tmp";
        std::lock_guard held(slot_.lock);
        if (f_.stopping)
            return stopped;
        int e = make(name.c_str());
        if (e == 0) {
            slot_.hidden = name;
            hidden_name_ = std::move(name);
            hidden_ = true;
            return 0;
        }
        if (e != EEXIST)
            return e;
    }
    return EEXIST;
}

void page_file::give_up()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (hidden_) {
        std::lock_guard held(slot_.lock);
        if (!slot_.hidden.empty())  // the main thread removes it on a signal
            unlinkat(f_.dir, slot_.hidden.c_str(), 0);
        slot_.hidden.clear();
        hidden_ = false;
    }
}
