// SPDX-License-Identifier: MIT
// per_process: what converting documents costs when each one takes a
// process. Starts each command once per file, one process at a time, with
// standard input from the file and standard output to /dev/null, and
// measures the wall time and the children's CPU time of the whole loop; no
// shell sits between the measurement and the processes.
//
//   per_process [-r RUNS] COMMAND... -- FILE...
//
// After one warm-up loop per command, the commands' loops take turns, RUNS
// times (default 10), so that a change in the machine's load falls on all of
// them alike. For each command, in the order given, one line goes to
// standard output, with the medians over the runs of the time per document
// in seconds, and of the ratio of its CPU time to the first command's in
// the same run (the pairs' ratio; 1 for the first command):
//
//   wall=SECONDS cpu=SECONDS documents=N runs=RUNS cpu_per_first=RATIO command=COMMAND
//
// A command without a slash is looked up in PATH. It must succeed on every
// file.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "timing.h"

extern char** environ;

namespace {

// Seconds per document of one loop.
struct sample {
    double wall;
    double cpu;
};

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "per_process: %s\n", message.c_str());
    std::exit(1);
}

std::string because(const char* name, int error)
{
    return std::string(name) + ": " + std::strerror(error);
}

double wall_seconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
}

// User and system time of the children that have been waited for.
double children_cpu_seconds()
{
    rusage u;
    getrusage(RUSAGE_CHILDREN, &u);
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// Runs command on one file and waits for it; exits unless it succeeded.
void run_once(const char* command, const char* file, int devnull)
{
    int in = open(file, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        fail(because(file, errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, devnull, STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(command), nullptr};
    pid_t pid;
    int e = posix_spawnp(&pid, command, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in);
    if (e != 0)
        fail(because(command, e));
    int status;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            fail(because(command, errno));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(std::string(command) + " failed on " + file);
}

sample time_loop(const char* command, const std::vector<const char*>& files, int devnull)
{
    double wall = wall_seconds(), cpu = children_cpu_seconds();
    for (const char* file : files)
        run_once(command, file, devnull);
    double n = double(files.size());
    return {(wall_seconds() - wall) / n, (children_cpu_seconds() - cpu) / n};
}

int usage()
{
    std::fprintf(stderr, "usage: per_process [-r RUNS] COMMAND... -- FILE...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    int i = 1;
    int runs = runs_option(argc, argv, i);
    std::vector<const char*> commands, files;
    for (; i < argc && std::string_view(argv[i]) != "--"; ++i)
        commands.push_back(argv[i]);
    for (++i; i < argc; ++i)
        files.push_back(argv[i]);
    if (runs < 1 || commands.empty() || files.empty())
        return usage();

    int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devnull < 0)
        fail(because("/dev/null", errno));
    for (const char* command : commands)
        time_loop(command, files, devnull);
    std::vector<std::vector<double>> wall(commands.size()), cpu(commands.size());
    for (int run = 0; run < runs; ++run) {
        for (std::size_t c = 0; c < commands.size(); ++c) {
            sample s = time_loop(commands[c], files, devnull);
            wall[c].push_back(s.wall);
            cpu[c].push_back(s.cpu);
        }
    }
    for (std::size_t c = 0; c < commands.size(); ++c) {
        std::vector<double> ratio;
        for (int run = 0; run < runs; ++run)
            ratio.push_back(cpu[c][run] / cpu[0][run]);
        std::printf("wall=%.9g cpu=%.9g documents=%zu runs=%d cpu_per_first=%.6g command=%s\n", median(wall[c]),
                    median(cpu[c]), files.size(), runs, median(ratio), commands[c]);
    }
    return 0;
}
