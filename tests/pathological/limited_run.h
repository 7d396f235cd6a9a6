// SPDX-License-Identifier: MIT
// Runs a command in a process of its own, under a time-out that kills it and,
// optionally, a cap on its address space, its input a file or a pipe, and
// measures it.
#ifndef TEXTWEAVE_TESTS_PATHOLOGICAL_LIMITED_RUN_H
#define TEXTWEAVE_TESTS_PATHOLOGICAL_LIMITED_RUN_H

#include <cstddef>

struct run_limits {
    double seconds;               // the command is killed when it runs longer
    std::size_t addressspace;     // bytes of address space it may map; 0 for no cap
    bool pipe = false;            // its standard input is a pipe that another process writes the input into
};

struct run_result {
    bool killed;      // by the time-out
    int status;       // exit status, or -1 when a signal ended it
    int signal;       // the signal that ended it, or 0
    double seconds;   // wall-clock time from start to end
    double cpuseconds;  // processor time, user and system, of the command
    long peakkb;      // peak resident memory, in KiB
    bool fed;         // all of the input went into the pipe, when there is one
};

// Runs argv[0] (looked up in PATH) with the arguments argv[1...], a null
// pointer ending them, standard input read from input and standard output
// written to output (either may be null: /dev/null). Its process group is
// killed when the time-out expires.
run_result run_limited(const char* const argv[], const char* input, const char* output, const run_limits& limits);

#endif
