#pragma once

#include <malloc.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace vl::bench {

class Stopwatch {
public:
    Stopwatch() { restart(); }
    void restart() { m_start = std::chrono::steady_clock::now(); }
    double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count(); }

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

// One line about the machine: cores and the load average when the run starts. The machine may be
// shared; under load wall times include waiting for a core, while cpu times stay what the code took.
inline void printMachine()
{
    double load = -1;
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = -1;
        std::fclose(f);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    std::printf("machine: %u cores, load average %.2f at start%s\n", cores, load,
                load >= cores ? " (busy: wall times include waiting for a core)" : "");
}

} // namespace vl::bench
