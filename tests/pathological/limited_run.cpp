// SPDX-License-Identifier: MIT
#include "limited_run.h"

#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void redirect(const char* path, int flags, int fd)
{
    int opened = open(path ? path : "/dev/null", flags, 0644);
    if (opened < 0 || dup2(opened, fd) < 0)
        _exit(126);
    close(opened);
}

// In a child of its own: copies the file at path into fd, then ends. A
// failed write, as when the command has ended, ends it too.
[[noreturn]] void feed(const char* path, int fd)
{
    signal(SIGPIPE, SIG_DFL);
    int in = open(path ? path : "/dev/null", O_RDONLY);
    if (in < 0)
        _exit(126);
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            _exit(got == 0 ? 0 : 1);
        for (ssize_t put = 0; put < got;) {
            ssize_t n = write(fd, buffer + put, std::size_t(got - put));
            if (n < 0 && errno != EINTR)
                _exit(1);
            put += n < 0 ? 0 : n;
        }
    }
}

// In the child, between fork and exec: only async-signal-safe calls.
// Standard input is the file input, or the read end of the pipe ends when
// there is one.
[[noreturn]] void start_command(const char* const argv[], const char* input, const int ends[2], const char* output,
                                const run_limits& limits)
{
    setpgid(0, 0);
    if (ends[0] >= 0) {
        if (dup2(ends[0], 0) < 0)
            _exit(126);
        close(ends[0]);
        close(ends[1]);
    } else {
        redirect(input, O_RDONLY, 0);
    }
    redirect(output, O_WRONLY | O_CREAT | O_TRUNC, 1);
    if (limits.addressspace) {
        rlimit cap{limits.addressspace, limits.addressspace};
        if (setrlimit(RLIMIT_AS, &cap) != 0)
            _exit(126);
    }
    execvp(argv[0], const_cast<char* const*>(argv));
    _exit(127);
}

}  // namespace

run_result run_limited(const char* const argv[], const char* input, const char* output, const run_limits& limits)
{
    run_result r{false, -1, 0, 0, 0, 0, !limits.pipe};
    int ends[2] = {-1, -1};
    if (limits.pipe && pipe(ends) != 0)
        return r;
    double start = now();
    // The feeder is the harness's child, not the command's, so that the
    // figures of the command are its own.
    pid_t feeder = limits.pipe ? fork() : 0;
    if (feeder == 0 && limits.pipe) {
        close(ends[0]);
        feed(input, ends[1]);
    }
    pid_t pid = feeder < 0 ? -1 : fork();
    if (pid == 0)
        start_command(argv, input, ends, output, limits);
    if (limits.pipe) {
        close(ends[0]);
        close(ends[1]);
    }
    if (pid > 0)
        setpgid(pid, pid);  // also here, so that the kill below never misses the group

    int status = 0;
    rusage usage{};
    bool ended = false;
    while (pid > 0) {
        pid_t done = wait4(pid, &status, WNOHANG, &usage);
        ended = done == pid;
        if (ended || (done < 0 && errno != EINTR))
            break;
        if (!r.killed && now() - start > limits.seconds) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            r.killed = true;
        }
        timespec pause{0, 2000000};  // 2 ms between looks
        nanosleep(&pause, nullptr);
    }
    if (feeder > 0) {
        // Its writes fail once the command is gone, which ends it.
        if (!ended)
            kill(feeder, SIGKILL);
        int fed = 0;
        r.fed = waitpid(feeder, &fed, 0) == feeder && WIFEXITED(fed) && WEXITSTATUS(fed) == 0;
    }
    if (!ended)
        return r;
    r.seconds = now() - start;
    r.cpuseconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    r.peakkb = usage.ru_maxrss;
    if (WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.signal = WTERMSIG(status);
    return r;
}
