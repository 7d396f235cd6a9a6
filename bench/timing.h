// SPDX-License-Identifier: MIT
// What the benchmark's timing tools share: the median of their runs and the
// option that sets how many there are.
#ifndef TEXTWEAVE_BENCH_TIMING_H
#define TEXTWEAVE_BENCH_TIMING_H

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The number of runs from "-r RUNS" at argv[i], which it then passes over;
// 10 without the option.
inline int runs_option(int argc, char** argv, int& i)
{
    if (i + 1 < argc && std::string_view(argv[i]) == "-r") {
        int runs = std::atoi(argv[i + 1]);
        i += 2;
        return runs;
    }
    return 10;
}

#endif
