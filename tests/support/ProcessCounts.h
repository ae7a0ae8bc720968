#pragma once
// What a process holds, read from /proc: for checking that resources come back.

#include <sys/types.h>

namespace orvane::test {

// Open descriptors of `pid` (this process by default); -1 when it cannot be read.
int OpenDescriptors(pid_t pid = 0);
// Threads of `pid`; -1 when it cannot be read.
int ThreadCount(pid_t pid);
// User and system time of `pid`, in seconds; -1 when it cannot be read.
double CpuSeconds(pid_t pid);

}  // namespace orvane::test
