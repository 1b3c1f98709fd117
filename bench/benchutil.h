#pragma once

#include <malloc.h>
#include <time.h>

#include <chrono>

namespace vl::bench {

class Stopwatch {
public:
    Stopwatch() { restart(); }
    void restart() { m_start = std::chrono::steady_clock::now(); }
    double seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

// CPU time of the whole process (every thread, so an embedded server counts too). The machine
// is shared, so wall time alone says little when others are busy.
class CpuClock {
public:
    CpuClock() { restart(); }
    void restart() { m_start = now(); }
    double seconds() const { return now() - m_start; }

private:
    static double now()
    {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    }
    double m_start = 0;
};

// Bytes currently allocated on the heap (glibc), for memory figures of a loaded structure.
inline long long heapInUse()
{
    const struct mallinfo2 mi = mallinfo2();
    return (long long)(mi.uordblks + mi.hblkhd);
}

} // namespace vl::bench
