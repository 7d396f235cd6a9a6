// SPDX-License-Identifier: MIT
// The batch mode's driver: the pages planned (page_names.h), worker threads
// that convert one file each in turn and put its page in place
// (page_file.h), and the main thread, which draws the progress line and
// takes the signals.
//
// SIGINT, SIGTERM and SIGHUP, those of them not ignored when the process
// started, are blocked in every thread and taken by the main thread from a
// signalfd: it stops the workers from putting any further page in place (a
// link or a rename under way is made or not), removes the hidden files
// under way, and ends the process by the signal; the unnamed files go with
// the process. Workers do not look at the signals, so one that is stuck in
// a read (a FIFO without data, say) stops nothing.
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

#include "batch.h"
#include "page_file.h"
#include "page_names.h"
#include "streams.h"
#include "textweave.h"

namespace {

// A regular file up to this size is read whole, at once: fewer calls than
// reading it through and then again in blocks, as larger ones are read to
// bound their memory.
constexpr off_t read_whole_up_to = off_t(1) << 20;

// How often the progress line is drawn, in milliseconds.
constexpr int progress_interval = 200;

struct batch {
    unsigned options = 0;
    bool update = false;
    page_settings pages;
    bool warnings = false;
    warning_format format = warning_format::text;
    bool check = false;
    std::string dir_name;  // DIR as given, without trailing slashes: "" for "/"
    page_folder folder;
    bool progress = false;  // standard error is a terminal
    std::vector<job> jobs;
    std::unique_ptr<page_slot[]> slots;
    std::size_t workers = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> skipped{0};  // with update: pages left as they were
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<bool> failed{false};
    std::atomic<std::size_t> running{0};
    int wake = -1;  // an eventfd, written when the last worker ends
    std::mutex report_lock;
    timespec start{};
    // The diagnostics of the files converted, each file's told once those
    // of the files before it are (under report_lock).
    std::vector<std::string> held;
    std::vector<char> converted;
    std::size_t next_told = 0;
    std::atomic<bool> diagnosed{false};
    bool stderr_failed = false;

    std::string page_name(const job& j) const { return dir_name + "/" + j.page; }

    // Reports one file's failure, name the file's or its page's. The line
    // goes over the progress line, which the next round draws again.
    void fail(std::string_view name, std::string_view why) noexcept
    {
        failed = true;
        std::lock_guard held(report_lock);
        if (progress)
            write_all(STDERR_FILENO, "\r\033[K", 4);
        try {
            report(shown(name), why);
        } catch (const std::bad_alloc&) {
            write_all(STDERR_FILENO, "textweave: out of memory\n", 25);
        }
    }

    // Takes the diagnostics of job i, and tells those of every job up to
    // the first that is not converted yet, in their order.
    void tell(std::size_t i, std::string diagnostics) noexcept
    {
        std::lock_guard lock(report_lock);
        held[i] = std::move(diagnostics);
        converted[i] = 1;
        for (; next_told < jobs.size() && converted[next_told]; ++next_told) {
            std::string& told = held[next_told];
            if (!told.empty() && !stderr_failed) {
                if (progress)
                    write_all(STDERR_FILENO, "\r\033[K", 4);
                if (int e = write_all(STDERR_FILENO, told.data(), told.size())) {
                    stderr_failed = failed = true;
                    report("standard error", std::strerror(e));
                }
            }
            std::string().swap(told);
        }
    }
};

// Finds each file's page. Reports the files that have none below DIR, and
// the pages that two files would share; returns false when there were any.
bool plan(batch& b, const std::vector<const char*>& files)
{
    std::vector<page_problem> problems = plan_pages(files, b.jobs);
    for (const page_problem& p : problems) {
        if (p.where == place::outside)
            report(shown(p.file), "its page would be outside " + shown(b.dir_name.empty() ? "/" : b.dir_name));
        else if (p.where == place::nameless)
            report(shown(p.file), "has no file name to make a page of");
        else
            report(shown(p.first) + " and " + shown(p.file) + " would both be written to " +
                   shown(b.dir_name + "/" + p.page));
    }
    return problems.empty();
}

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

// Whether the page of j is there already and its input, as fstat found
// it, is not newer: as make and cp -u tell, by the times of their last
// change of content, to the nanosecond.
bool up_to_date(const batch& b, const job& j, const struct stat& input)
{
    struct stat page;
    if (fstatat(b.folder.dir, j.page.c_str(), &page, 0) != 0 || !S_ISREG(page.st_mode))
        return false;
    const timespec &from = input.st_mtim, &to = page.st_mtim;
    return from.tv_sec < to.tv_sec || (from.tv_sec == to.tv_sec && from.tv_nsec <= to.tv_nsec);
}

// Converts the input, open at in, into the page's file, its diagnostics to
// diagnostics when it is not null.
int convert_into(const batch& b, int in, bool small, const job& j, page_writer& w, warning_sink* diagnostics)
{
    unsigned flags = small ? TEXTWEAVE_READ_WHOLE : 0;
    if (!b.pages.any() && !diagnostics)
        return textweave_convert_fd_with(in, flags, b.options, write_page, &w);
    if (!b.pages.any())
        return textweave_convert_fd_reporting(in, flags, b.options, write_page, &w, take_warning, diagnostics);
    pages_fd input{in, flags, 0, 0, 0, 0, 0};
    pages_request request = page_request(b.options, b.pages, j.input);
    if (diagnostics) {
        request.report = take_warning;
        request.report_context = diagnostics;
    }
    return pages_write(&request, pages_convert_fd, &input, pages_fd_hold(in), write_page, &w);
}

// Checks the file, without a page: into told, its diagnostics.
void check_one(batch& b, const job& j, std::string& told)
{
    int in = above_standard_streams(open(j.input, O_RDONLY | O_CLOEXEC));
    if (in < 0)
        return b.fail(j.input, std::strerror(errno));
    struct stat input {};
    bool small = fstat(in, &input) == 0 && S_ISREG(input.st_mode) && input.st_size <= read_whole_up_to;
    warning_sink w;
    w.format = b.format;
    w.fd = -1;
    w.heads.push_back(warning_head(b.format, j.input, false));
    int e = textweave_convert_fd_reporting(in, small ? TEXTWEAVE_READ_WHOLE : 0, b.options, nullptr, nullptr,
                                           take_warning, &w);
    int read_errno = errno;
    close(in);
    told = std::move(w.held);
    if (w.count > 0)
        b.diagnosed = true;
    if (e == 0 && S_ISREG(input.st_mode))
        b.bytes += std::uint64_t(input.st_size);
    if (w.out_of_memory)
        return b.fail(j.input, "out of memory");
    if (e != 0)
        b.fail(j.input, conversion_failure(e, read_errno).why);
}

// Converts the file to its page; with warnings, into told, its diagnostics.
void convert_one(batch& b, std::size_t worker, const job& j, std::string& told)
{
    if (b.check)
        return check_one(b, j, told);
    // With -u, a page that is up to date costs two stat calls, and its
    // file is not opened.
    struct stat input {};
    if (b.update && stat(j.input, &input) == 0 && up_to_date(b, j, input)) {
        b.skipped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    int in = above_standard_streams(open(j.input, O_RDONLY | O_CLOEXEC));
    if (in < 0)
        return b.fail(j.input, std::strerror(errno));
    bool small = fstat(in, &input) == 0 && S_ISREG(input.st_mode) && input.st_size <= read_whole_up_to;
    page_file page(b.folder, b.slots[worker], worker);
    int e = page.open(j);
    int read_errno = 0;
    bool converted = false;
    warning_sink diagnostics;
    if (e == 0) {
        page_writer w{page.fd(), &b.folder.stopping};
        if (b.warnings) {
            diagnostics.format = b.format;
            diagnostics.fd = -1;
            diagnostics.heads.push_back(warning_head(b.format, j.input, false));
        }
        e = convert_into(b, in, small, j, w, b.warnings ? &diagnostics : nullptr);
        read_errno = errno;
        converted = e == 0;
    }
    close(in);
    told = std::move(diagnostics.held);
    if (diagnostics.out_of_memory)
        return b.fail(j.input, "out of memory");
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
    while (!b.folder.stopping.load(std::memory_order_relaxed)) {
        std::size_t i = b.next.fetch_add(1);
        if (i >= b.jobs.size())
            break;
        std::string told;
        try {
            convert_one(b, worker, b.jobs[i], told);
        } catch (const std::bad_alloc&) {
            b.fail(b.jobs[i].input, "out of memory");
        }
        if (b.warnings)
            b.tell(i, std::move(told));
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
    char skipped[40] = "";
    if (b.update)
        std::snprintf(skipped, sizeof skipped, "%zu skipped, ", b.skipped.load(std::memory_order_relaxed));
    char line[240];
    int n = std::snprintf(line, sizeof line, "\rtextweave: %zu of %zu files, %s%.0f files/s, %.1f MB/s\033[K", done,
                          b.jobs.size(), skipped, double(done) / seconds, double(b.bytes.load()) / seconds / 1e6);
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
    b.folder.stopping = true;
    for (std::size_t w = 0; w < b.workers; ++w)
        remove_hidden(b.folder, b.slots[w]);
    // A worker may hold the lock while it tells diagnostics to a standard
    // error that nobody reads: the line is erased only when it is free.
    if (b.report_lock.try_lock()) {
        if (b.progress)
            write_all(STDERR_FILENO, "\r\033[K", 4);
        b.report_lock.unlock();
    }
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
    b.update = settings.update;
    b.pages = settings.pages;
    b.warnings = settings.warnings || settings.check;
    b.format = settings.format;
    b.check = settings.check;
    b.dir_name = settings.output_dir;
    while (!b.dir_name.empty() && b.dir_name.back() == '/')
        b.dir_name.pop_back();
    if (!plan(b, settings.files))
        return 1;
    b.held.resize(b.warnings ? b.jobs.size() : 0);
    b.converted.resize(b.held.size());

    // From here the signals wait in the signalfd for the main thread; every
    // thread started later has them blocked too. One that was ignored when
    // the process started (nohup, trap '' INT, a script's background job)
    // stays ignored. A file size limit or a standard error that nobody
    // reads is an error of a write, not the end of the process with its
    // hidden files left.
    sigset_t taken;
    sigemptyset(&taken);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now;
        if (sigaction(s, nullptr, &now) != 0 || now.sa_handler != SIG_IGN)
            sigaddset(&taken, s);
    }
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
    if (!b.check) {
        if (int e = make_folders(AT_FDCWD, dir)) {
            report(shown(dir), std::strerror(e));
            return 1;
        }
        b.folder.dir = above_standard_streams(open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (b.folder.dir < 0) {
            report(shown(dir), std::strerror(errno));
            return 1;
        }
        b.folder.unnamed = links_unnamed_files(b.folder.dir);
    }
    b.progress = isatty(STDERR_FILENO) == 1;

    b.workers = std::min(settings.workers ? std::size_t(settings.workers) : usable_processors(), b.jobs.size());
    b.slots = std::make_unique<page_slot[]>(b.workers);
    clock_gettime(CLOCK_MONOTONIC, &b.start);
    if (b.progress)
        draw_progress(b);
    std::vector<std::thread> threads;
    if (!start_workers(b, threads))
        return 1;
    supervise(b, signals);
    for (std::thread& t : threads)
        t.join();
    // The line of the whole batch, at last, then none.
    if (b.progress)
        draw_progress(b);
    erase_progress(b);
    if (b.failed)
        return 1;
    return b.check && b.diagnosed ? 3 : 0;
}
