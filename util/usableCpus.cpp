/*
 * Counts the CPUs in this process's affinity mask through the given reader, doubling the set on
 * EINVAL, and falls back to std::thread's count.
 */
#include "util/usableCpus.h"

#include <cerrno>
#include <thread>

namespace {
const int kFirstSetCpus = 1024;
const int kMostSetCpus = 1 << 20;

// The CPUs in the mask, or 0 when it cannot be read.
int countMask(AffinityReader reader) {
    for (int cpus = kFirstSetCpus; cpus <= kMostSetCpus; cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set) return 0;
        size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        int status = reader(0, size, set);
        // errno is taken right after the reader, before CPU_FREE runs.
        int error = errno;
        int count = status == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        // Only EINVAL retries with a doubled set: a 4096-CPU mask fails at 1024 and 2048 and
        // succeeds at 4096.
        if (status == 0 || error != EINVAL) return count;
    }
    return 0;
}
}  // namespace

int usableCpus(AffinityReader reader) {
    int count = reader ? countMask(reader) : 0;
    if (count > 0) return count;
    unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}
