// SPDX-License-Identifier: MIT
// textweave --output-dir=DIR FILE...: each file converted as a document of
// its own to a page under DIR, by worker threads in one process.
//
// Where a page goes: FILE's path read as a path below DIR, its last
// extension replaced by ".html". Empty and "." parts are dropped, and so is
// a leading "/" (an absolute path goes under DIR whole); ".." takes back
// the part before it, and one with no part before it would leave DIR, so
// that file is refused, as are two files with one page, before anything is
// converted.
//
// No page is ever half-made where a reader can see it. A page is written
// into an unnamed file of its folder (O_TMPFILE) and linked under its name
// once whole; where a page is there already, the file is linked under a
// hidden name beside it and renamed over the page. On a file system
// without unnamed files the page is written into the hidden file itself. SIGINT, SIGTERM and SIGHUP are
// blocked in every thread and taken by the main thread from a signalfd: it
// stops the workers from putting any further page in place, removes the
// hidden files under way, and ends the process by the signal; the unnamed
// files go with the process. Workers do not look at the signals, so one
// that is stuck in a read (a FIFO without data, say) stops nothing.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "program.h"
#include "textweave.h"

namespace {

// What the write function gives to stop a conversion once the batch stops,
// and what putting a page in place gives when it is its input: neither an
// error number nor one of the library's errors.
constexpr int stopped = -1000;
constexpr int own_page = -1001;

// A regular file up to this size is read whole, at once: fewer calls than
// reading it through and then again in blocks, as larger ones are read to
// bound their memory.
constexpr off_t read_whole_up_to = off_t(1) << 20;

// How often the progress line is drawn, in milliseconds.
constexpr int progress_interval = 200;

struct job {
    const char* input;  // as given
    std::string page;   // below DIR
};

// What one worker has under way, for the main thread when a signal comes.
struct slot {
    std::mutex lock;
    std::string hidden;  // the hidden file of the page it has under way, below DIR, or empty
};

struct batch {
    unsigned options = 0;
    std::string dir_name;  // DIR as given, without trailing slashes: "" for "/"
    int dir = -1;
    bool unnamed = false;   // pages can be written into unnamed files and linked
    bool progress = false;  // standard error is a terminal
    std::vector<job> jobs;
    std::unique_ptr<slot[]> slots;
    std::size_t workers = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<bool> stopping{false};
    std::atomic<bool> failed{false};
    std::atomic<std::size_t> running{0};
    int wake = -1;  // an eventfd, written when the last worker ends
    std::mutex report_lock;
    timespec start{};

    std::string page_name(const job& j) const { return dir_name + "/" + j.page; }

    // Reports one file's failure. The line goes over the progress line,
    // which the next round draws again.
    void fail(std::string_view what, std::string_view why) noexcept
    {
        failed = true;
        std::lock_guard held(report_lock);
        if (progress)
            write_all(STDERR_FILENO, "\r\033[K", 4);
        try {
            report(what, why);
        } catch (const std::bad_alloc&) {
            write_all(STDERR_FILENO, "textweave: out of memory\n", 25);
        }
    }
};

enum class place { below, outside, nameless };

// The page of input below DIR, into page.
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

// Finds each file's page. Reports the files that have none below DIR, and
// the pages that two files would share; returns false when there were any.
bool plan(batch& b, const std::vector<const char*>& files)
{
    bool planned = true;
    std::string shown_dir = b.dir_name.empty() ? "/" : b.dir_name;
    b.jobs.reserve(files.size());  // the keys of owner view the pages in place
    std::unordered_map<std::string_view, const char*> owner;
    owner.reserve(files.size());
    for (const char* file : files) {
        job j{file, {}};
        place p = page_of(file, j.page);
        if (p != place::below) {
            report(file, p == place::outside ? "its page would be outside " + shown_dir
                                             : "has no file name to make a page of");
            planned = false;
            continue;
        }
        const job& added = b.jobs.emplace_back(std::move(j));
        auto [first, fresh] = owner.emplace(added.page, file);
        if (!fresh) {
            report(std::string(first->second) + " and " + file + " would both be written to " + b.page_name(added));
            planned = false;
        }
    }
    return planned;
}

// Makes the folder path, below the folder at, and every folder above it
// that is missing. Returns 0 or the error number.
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

// True when an unnamed file made in the folder dir can be given a name.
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

// The file that one page is written into, until it is put in place, or
// given up when it goes out of scope.
class page_file {
public:
    page_file(batch& b, std::size_t worker) : b_(b), worker_(worker), slot_(b.slots[worker]) {}
    page_file(const page_file&) = delete;
    page_file& operator=(const page_file&) = delete;
    ~page_file() { give_up(); }

    // Opens it, in the folder of j's page, which it makes when it is
    // missing. Returns 0, the error number, or stopped.
    int open(const job& j)
    {
        std::size_t slash = j.page.rfind('/');
        std::string folder = slash == j.page.npos ? "." : j.page.substr(0, slash);
        int e = open_in(folder, j);
        if (e == ENOENT && folder != ".") {
            e = make_folders(b_.dir, folder);
            if (e == 0)
                e = open_in(folder, j);
        }
        return e;
    }

    int fd() const { return fd_; }

    // Puts the whole page in place, the file input having been converted.
    // A new page is linked: one lock of its folder, where a test that it is
    // missing first would take another, for every page. A page that is
    // there already is replaced by a rename, unless it is the input itself.
    // Returns 0, the error number, stopped or own_page.
    int put_in_place(const job& j, const struct stat& input)
    {
        if (!hidden_) {
            std::lock_guard held(slot_.lock);
            if (b_.stopping)
                return stopped;
            int e = link_unnamed(fd_, b_.dir, j.page.c_str());
            if (e != EEXIST)
                return e;
        }
        struct stat page;
        if (fstatat(b_.dir, j.page.c_str(), &page, 0) == 0 && page.st_dev == input.st_dev &&
            page.st_ino == input.st_ino)
            return own_page;
        if (!hidden_) {
            if (int e = hide(j, [&](const char* name) { return link_unnamed(fd_, b_.dir, name); }))
                return e;
        }
        std::lock_guard held(slot_.lock);
        if (b_.stopping)
            return stopped;
        if (renameat(b_.dir, slot_.hidden.c_str(), b_.dir, j.page.c_str()) != 0)
            return errno;
        slot_.hidden.clear();
        hidden_ = false;
        return 0;
    }

private:
    int open_in(const std::string& folder, const job& j)
    {
        if (b_.unnamed) {
            fd_ = above_standard_streams(openat(b_.dir, folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666));
            if (fd_ >= 0)
                return 0;
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                return errno;  // otherwise a file system below DIR without unnamed files
        }
        return hide(j, [&](const char* name) {
            fd_ = above_standard_streams(openat(b_.dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            return fd_ >= 0 ? 0 : errno;
        });
    }

    // Makes the hidden file beside j's page with make(name), which returns
    // 0 or the error number, and records its name in the worker's slot.
    // Returns 0, the error number, or stopped.
    template <typename Make>
    int hide(const job& j, Make make)
    {
        std::string name = j.page;
        std::size_t slash = name.rfind('/');
        name.insert(slash == name.npos ? 0 : slash + 1, ".");
        name += "." + std::to_string(getpid()) + "-" + std::to_string(worker_);
        std::size_t length = name.size();
        for (int attempt = 0; attempt < 100; ++attempt) {
            name.resize(length);
            if (attempt > 0)
                name += "-" + std::to_string(attempt);  // one left by a process of the same number
            name += ".tmp";
            std::lock_guard held(slot_.lock);
            if (b_.stopping)
                return stopped;
            int e = make(name.c_str());
            if (e == 0) {
                slot_.hidden = std::move(name);
                hidden_ = true;
                return 0;
            }
            if (e != EEXIST)
                return e;
        }
        return EEXIST;
    }

    void give_up()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
        if (hidden_) {
            std::lock_guard held(slot_.lock);
            if (!slot_.hidden.empty())  // the main thread removes it on a signal
                unlinkat(b_.dir, slot_.hidden.c_str(), 0);
            slot_.hidden.clear();
            hidden_ = false;
        }
    }

    batch& b_;
    std::size_t worker_;
    slot& slot_;
    int fd_ = -1;
    bool hidden_ = false;
};

struct page_writer {
    int fd;
    const std::atomic<bool>* stopping;
};

int write_page(void* context, const char* bytes, size_t length)
{
    const page_writer& w = *static_cast<const page_writer*>(context);
    if (w.stopping->load(std::memory_order_relaxed))
        return stopped;
    return write_all(w.fd, bytes, length);
}

void convert_one(batch& b, std::size_t worker, const job& j)
{
    int in = above_standard_streams(open(j.input, O_RDONLY | O_CLOEXEC));
    if (in < 0)
        return b.fail(j.input, std::strerror(errno));
    struct stat input {};
    bool small = fstat(in, &input) == 0 && S_ISREG(input.st_mode) && input.st_size <= read_whole_up_to;
    page_file page(b, worker);
    int e = page.open(j);
    int read_errno = 0;
    bool converted = false;
    if (e == 0) {
        page_writer w{page.fd(), &b.stopping};
        e = textweave_convert_fd_with(in, small ? TEXTWEAVE_READ_WHOLE : 0, b.options, write_page, &w);
        read_errno = errno;
        converted = e == 0;
    }
    close(in);
    if (converted)
        e = page.put_in_place(j, input);
    if (e == 0 && S_ISREG(input.st_mode))
        b.bytes += std::uint64_t(input.st_size);
    if (e == 0 || e == stopped)
        return;
    if (e == own_page)
        return b.fail(j.input, "is its own page");
    failure f = conversion_failure(e, read_errno);
    b.fail(f.side == failure::output ? b.page_name(j) : j.input, f.why);
}

// Tells the main thread that the workers have ended.
void wake_main_thread(batch& b)
{
    std::uint64_t one = 1;
    // An eventfd takes the write unless its count is full, when the main
    // thread is woken already.
    [[maybe_unused]] ssize_t n = write(b.wake, &one, sizeof one);
}

void work(batch& b, std::size_t worker)
{
    while (!b.stopping.load(std::memory_order_relaxed)) {
        std::size_t i = b.next.fetch_add(1);
        if (i >= b.jobs.size())
            break;
        try {
            convert_one(b, worker, b.jobs[i]);
        } catch (const std::bad_alloc&) {
            b.fail(b.jobs[i].input, "out of memory");
        }
        b.done.fetch_add(1, std::memory_order_relaxed);
    }
    if (b.running.fetch_sub(1) == 1)
        wake_main_thread(b);
}

double seconds_since(const timespec& start)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec - start.tv_sec) + double(t.tv_nsec - start.tv_nsec) * 1e-9;
}

void draw_progress(batch& b)
{
    double seconds = std::max(seconds_since(b.start), 1e-3);
    std::size_t done = b.done.load(std::memory_order_relaxed);
    char line[200];
    int n = std::snprintf(line, sizeof line, "\rtextweave: %zu of %zu files, %.0f files/s, %.1f MB/s\033[K", done,
                          b.jobs.size(), double(done) / seconds, double(b.bytes.load()) / seconds / 1e6);
    std::lock_guard held(b.report_lock);
    write_all(STDERR_FILENO, line, std::size_t(std::clamp(n, 0, int(sizeof line) - 1)));
}

void erase_progress(batch& b)
{
    std::lock_guard held(b.report_lock);
    if (b.progress)
        write_all(STDERR_FILENO, "\r\033[K", 4);
}

// On a signal: no page is put in place after this, the hidden files under
// way are removed, and the process ends by the signal, as it would have
// without the batch's handling.
[[noreturn]] void stop_by_signal(batch& b, int signal)
{
    b.stopping = true;
    for (std::size_t w = 0; w < b.workers; ++w) {
        slot& s = b.slots[w];
        std::lock_guard held(s.lock);
        if (!s.hidden.empty())
            unlinkat(b.dir, s.hidden.c_str(), 0);
        s.hidden.clear();
    }
    erase_progress(b);
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    raise(signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    _exit(128 + signal);
}

// Waits for the workers to end, drawing the progress line meanwhile, or for
// a signal, which ends the process.
void supervise(batch& b, int signals)
{
    pollfd watched[2] = {{signals, POLLIN, 0}, {b.wake, POLLIN, 0}};
    for (;;) {
        if (poll(watched, 2, b.progress ? progress_interval : -1) < 0) {
            if (errno == EINTR)
                continue;
            return;  // the workers are then only waited for
        }
        if (watched[0].revents & POLLIN) {
            signalfd_siginfo info;
            if (read(signals, &info, sizeof info) == sizeof info)
                stop_by_signal(b, int(info.ssi_signo));
        }
        if (watched[1].revents & POLLIN)
            return;
        if (b.progress)
            draw_progress(b);
    }
}

// The processors that this process may run on.
std::size_t usable_processors()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::size_t(std::max(CPU_COUNT(&set), 1));
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? std::size_t(n) : 1;
}

// Starts the workers. Returns false when none could be started.
bool start_workers(batch& b, std::vector<std::thread>& threads)
{
    b.running = b.workers;
    threads.reserve(b.workers);
    for (std::size_t w = 0; w < b.workers; ++w) {
        try {
            threads.emplace_back(work, std::ref(b), w);
        } catch (const std::system_error& e) {
            if (threads.empty()) {
                report("cannot start a worker thread", e.code().message());
                return false;
            }
            // Fewer workers do the work; the main thread's wake-up comes
            // from the last of them, or from here.
            std::size_t unstarted = b.workers - w;
            if (b.running.fetch_sub(unstarted) == unstarted)
                wake_main_thread(b);
            break;
        }
    }
    return true;
}

}  // namespace

int convert_batch(const batch_settings& settings)
{
    batch b;
    b.options = settings.options;
    b.dir_name = settings.output_dir;
    while (!b.dir_name.empty() && b.dir_name.back() == '/')
        b.dir_name.pop_back();
    if (!plan(b, settings.files))
        return 1;

    // From here the signals wait in the signalfd for the main thread; every
    // thread started later has them blocked too. A file size limit or a
    // standard error that nobody reads is an error of a write, not the end
    // of the process with its hidden files left.
    sigset_t taken;
    sigemptyset(&taken);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&taken, s);
    pthread_sigmask(SIG_BLOCK, &taken, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    int signals = above_standard_streams(signalfd(-1, &taken, SFD_CLOEXEC));
    b.wake = above_standard_streams(eventfd(0, EFD_CLOEXEC));
    if (signals < 0 || b.wake < 0) {
        report("cannot wait for signals", std::strerror(errno));
        return 1;
    }

    std::string dir = settings.output_dir;
    if (int e = make_folders(AT_FDCWD, dir)) {
        report(dir, std::strerror(e));
        return 1;
    }
    b.dir = above_standard_streams(open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (b.dir < 0) {
        report(dir, std::strerror(errno));
        return 1;
    }
    b.unnamed = links_unnamed_files(b.dir);
    b.progress = isatty(STDERR_FILENO) == 1;

    b.workers = std::min(settings.workers ? std::size_t(settings.workers) : usable_processors(), b.jobs.size());
    b.slots = std::make_unique<slot[]>(b.workers);
    clock_gettime(CLOCK_MONOTONIC, &b.start);
    if (b.progress)
        draw_progress(b);
    std::vector<std::thread> threads;
    if (!start_workers(b, threads))
        return 1;
    supervise(b, signals);
    for (std::thread& t : threads)
        t.join();
    erase_progress(b);
    return b.failed ? 1 : 0;
}
