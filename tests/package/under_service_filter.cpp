// Runs a program under the system-call filter of the packaged service unit, for machines where
// systemd is not there to apply it:
//   SystemCallFilter=@system-service
//   SystemCallFilter=~@privileged @resources
//   SystemCallErrorNumber=EPERM
//
//   under_service_filter PROGRAM [ARGUMENT...]
//
// The calls allowed are listed in ServiceSyscalls.inc (service_syscalls.py writes it from
// systemd-analyze); every other call fails with EPERM, as it would in the service.

#include <seccomp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kAllowedCalls[] = {
#include "ServiceSyscalls.inc"
};

int Fail(const char* what, int error) {
    std::fprintf(stderr, "under_service_filter: %s: %s\n", what, std::strerror(error));
    return 127;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: under_service_filter PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (filter == nullptr) return Fail("seccomp_init", ENOMEM);
    for (const char* name : kAllowedCalls) {
        // Calls of other architectures (_llseek, ...) have no number here; systemd skips
        // them the same way.
        int number = seccomp_syscall_resolve_name_arch(SCMP_ARCH_NATIVE, name);
        if (number < 0) continue;
        if (int error = seccomp_rule_add(filter, SCMP_ACT_ALLOW, number, 0); error != 0) {
            return Fail(name, -error);
        }
    }
    if (int error = seccomp_load(filter); error != 0) return Fail("seccomp_load", -error);
    seccomp_release(filter);
    execvp(argv[1], argv + 1);
    return Fail(argv[1], errno);
}
