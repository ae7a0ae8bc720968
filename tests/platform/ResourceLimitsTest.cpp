// The descriptor limit is raised from its soft value to the hard one.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ResourceLimits.h"

namespace orvane {
namespace {

TEST(ResourceLimits, TheSoftDescriptorLimitRisesToTheHardOne) {
    // In a child: the limit is the whole process's.
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        rlimit limit{256, 512};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(2);
        RaiseDescriptorLimit();
        getrlimit(RLIMIT_NOFILE, &limit);
        _exit(limit.rlim_cur == 512 && limit.rlim_max == 512 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace orvane
