// usableCpus: how many CPUs this process may run on, read from its affinity mask, whatever the number of
// CPUs the system supports.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <cstddef>

// Reads the affinity mask of a process into a set of setSize bytes, as sched_getaffinity does: 0, or -1
// with errno set (EINVAL when the set is smaller than the kernel's mask).
typedef int (*AffinityReader)(pid_t pid, size_t setSize, cpu_set_t* set);

// The CPUs in this process's affinity mask. The mask is read into a set for 1024 CPUs and, while the
// reader refuses the set as too small, into one twice as large (up to 2^20 CPUs). When the mask cannot be
// read or holds no CPU: the CPUs that std::thread reports, and at least 1.
int usableCpus(AffinityReader reader = sched_getaffinity);
