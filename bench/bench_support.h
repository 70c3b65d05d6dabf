// Small helpers shared by the bench programs: CPU time, medians, and a
// stream buffer that drops what the library writes to std::cerr.
#pragma once

#include <time.h>

#include <algorithm>
#include <streambuf>
#include <vector>

namespace bench {

// CPU time of the process, in milliseconds.
inline double cpuMs() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec * 1000.0 + (double)ts.tv_nsec / 1e6;
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

// A stream buffer that drops everything: the decomposition's progress lines.
class NullBuf : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace bench
