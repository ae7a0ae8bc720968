#pragma once
// Permission checks for real, even where the tests run as root (as CI does): the code under
// test runs in a child process that gives up root for the unprivileged user and group 65534.

#include <sys/types.h>

#include <functional>

namespace orvane::test {

inline constexpr uid_t kOtherUser = 65534;
inline constexpr gid_t kOtherGroup = 65534;

// Runs `body` in a forked child, as kOtherUser/kOtherGroup when started as root and as the
// same user otherwise, and returns its result (0 to 125), or -1 when the child could not run
// or did not end normally. The child sees copies of the parent's objects; only the result
// and the file system carry back.
int RunAsAnotherUser(const std::function<int()>& body);

}  // namespace orvane::test
