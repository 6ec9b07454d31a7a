// usableCpus reads the affinity mask into a set as large as the kernel's mask, whatever its size, and falls
// back to the CPUs std::thread reports when the mask cannot be read.
#include "util/usableCpus.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace {

int expectedFallback() {
    unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

// A kernel whose mask covers 5000 CPUs (it refuses smaller sets with EINVAL), of which CPUs 3, 1500 and
// 4999 are in this process's mask.
int manyCpuMask(pid_t, size_t setSize, cpu_set_t* set) {
    if (setSize < CPU_ALLOC_SIZE(5000)) {
        errno = EINVAL;
        return -1;
    }
    CPU_ZERO_S(setSize, set);
    for (int cpu : {3, 1500, 4999}) CPU_SET_S(cpu, setSize, set);
    return 0;
}

int refusedMask(pid_t, size_t, cpu_set_t*) {
    errno = EPERM;
    return -1;
}

int alwaysTooSmall(pid_t, size_t, cpu_set_t*) {
    errno = EINVAL;
    return -1;
}

int emptyMask(pid_t, size_t setSize, cpu_set_t* set) {
    CPU_ZERO_S(setSize, set);
    return 0;
}

TEST(usableCpus, ReadsTheMaskForAnyNumberOfCpus) {
    EXPECT_EQ(usableCpus(manyCpuMask), 3);
    // This process's own mask.
    cpu_set_t own;
    ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
    EXPECT_EQ(usableCpus(), CPU_COUNT(&own));
}

TEST(usableCpus, FallsBackWhenTheMaskCannotBeRead) {
    EXPECT_EQ(usableCpus(refusedMask), expectedFallback());
    EXPECT_EQ(usableCpus(alwaysTooSmall), expectedFallback());
    EXPECT_EQ(usableCpus(emptyMask), expectedFallback());
    EXPECT_EQ(usableCpus(nullptr), expectedFallback());
}

}  // namespace
