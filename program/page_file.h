// SPDX-License-Identifier: MIT
// Writing a page so that no reader ever sees it half-made. A page is
// written into an unnamed file of its folder (O_TMPFILE) and linked under
// its name once whole; where a page is there already, the file is linked
// under a hidden name beside it, .textweave-PID-WORKER-N.tmp, and renamed
// over the page. On a file system without unnamed files the page is written
// into the hidden file itself.
// Each worker records the hidden file it has under way in its slot, so that
// the thread that takes a signal can remove it; it holds the slot's lock
// only to make the file and record it, never for a link or a rename.
#ifndef TEXTWEAVE_PROGRAM_PAGE_FILE_H
#define TEXTWEAVE_PROGRAM_PAGE_FILE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include <sys/stat.h>

#include "page_names.h"

// What putting a page in place gives once the batch stops, and when the
// page is its own input: neither an error number nor one of the library's
// errors.
inline constexpr int stopped = -1000;
inline constexpr int own_page = -1001;

// The folder DIR that the pages go below, as the workers share it.
struct page_folder {
    int dir = -1;
    bool unnamed = false;  // pages can be written into unnamed files and linked
    // Once set, no page is linked or renamed into place any more.
    std::atomic<bool> stopping{false};
};

// What one worker has under way.
struct page_slot {
    std::mutex lock;
    std::string hidden;  // the hidden file of the page under way, below DIR, or empty
    std::uint64_t made = 0;  // hidden names tried so far, by the slot's worker alone
};

// Makes the folder path, below the folder at, and every folder above it
// that is missing. Returns 0 or the error number.
int make_folders(int at, const std::string& path);

// True when an unnamed file made in the folder dir can be given a name.
bool links_unnamed_files(int dir);

// Removes the hidden file that the slot's worker has under way, if any;
// stopping is to be set first, so that none is made after it.
void remove_hidden(const page_folder& f, page_slot& s);

// The file that one page is written into, until it is put in place, or
// given up when it goes out of scope.
class page_file {
public:
    page_file(page_folder& f, page_slot& s, std::size_t worker) : f_(f), slot_(s), worker_(worker) {}
    page_file(const page_file&) = delete;
    page_file& operator=(const page_file&) = delete;
    ~page_file() { give_up(); }

    // Opens it, in the folder of j's page, which it makes when it is
    // missing. Returns 0, the error number, or stopped.
    int open(const job& j);

    int fd() const { return fd_; }

    // Puts the whole page in place, the file input having been converted.
    // A new page is linked: one lock of its folder, where a test that it is
    // missing first would take another, for every page. A page that is
    // there already is replaced by a rename, unless it is the input itself.
    // Returns 0, the error number, stopped or own_page.
    int put_in_place(const job& j, const struct stat& input);

private:
    int open_in(const std::string& folder, const job& j);
    template <typename Make>
    int hide(const job& j, Make make);
    void give_up();

    page_folder& f_;
    page_slot& slot_;
    std::size_t worker_;
    int fd_ = -1;
    bool hidden_ = false;
    std::string hidden_name_;  // as the slot records it, where the main thread may clear it
};

#endif
