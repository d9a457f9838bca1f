// The process's peak resident memory, for the benchmarks that report it.
#pragma once

#include <sys/resource.h>

#include <fstream>
#include <string>

// The peak resident memory is measured from here on (Linux: resetting the
// high-water mark); false where it cannot be reset.
inline bool ResetPeakMemory()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// The process's peak resident memory in MB: since the last reset where there
// was one, else since it started.
inline double PeakMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}
