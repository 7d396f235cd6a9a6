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

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void start_command(const char* const argv[], const char* input, const char* output, const run_limits& limits)
{
    setpgid(0, 0);
    redirect(input, O_RDONLY, 0);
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
    run_result r{false, -1, 0, 0, 0};
    double start = now();
    pid_t pid = fork();
    if (pid < 0)
        return r;
    if (pid == 0)
        start_command(argv, input, output, limits);
    setpgid(pid, pid);  // also here, so that the kill below never misses the group

    int status = 0;
    rusage usage{};
    for (;;) {
        pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return r;
        if (!r.killed && now() - start > limits.seconds) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            r.killed = true;
        }
        timespec pause{0, 2000000};  // 2 ms between looks
        nanosleep(&pause, nullptr);
    }
    r.seconds = now() - start;
    r.peakkb = usage.ru_maxrss;
    if (WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.signal = WTERMSIG(status);
    return r;
}
