#include "support/AsAnotherUser.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::test {

int RunAsAnotherUser(const std::function<int()>& body) {
    pid_t child = fork();
    if (child == -1) return -1;
    if (child == 0) {
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(kOtherGroup) != 0 || setuid(kOtherUser) != 0)) {
            _exit(126);
        }
        // _exit: the child must not run the parent's exit handlers or flush its streams.
        _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    int code = WEXITSTATUS(status);
    return code > 125 ? -1 : code;
}

}  // namespace orvane::test
