#pragma once

#include <malloc.h>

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

// Bytes currently allocated on the heap (glibc), for memory figures of a loaded structure.
inline long long heapInUse()
{
    const struct mallinfo2 mi = mallinfo2();
    return (long long)(mi.uordblks + mi.hblkhd);
}

} // namespace vl::bench
