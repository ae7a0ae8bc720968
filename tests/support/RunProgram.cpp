/*
 * Starts a program with posix_spawn, with its standard output and standard error sharing one pipe.
 * It reads that pipe to end of file and then reaps the child. ChildEnvironment copies this
 * process's environment with the test's changes applied. Pointers builds the null-terminated
 * arrays that posix_spawn takes; they point into strings that must live until the call returns.
 */
#include "support/RunProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace orvane::test {

namespace {

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) result.emplace_back(*entry);
    for (const std::string& change : changes) {
        std::string name = change.substr(0, change.find('='));
        std::erase_if(result, [&](const std::string& entry) {
            // The match is on "NAME=" as a prefix, so removing PATH does not also remove PATHEXT.
            return entry.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (change.find('=') != std::string::npos) result.push_back(change);
    }
    return result;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment) {
    ProgramRun run;
    int pipeEnds[2];
    // O_CLOEXEC keeps both pipe ends out of the child; only the duplicates made by the file
    // actions, which lose that flag, stay open there.
    if (pipe2(pipeEnds, O_CLOEXEC) == -1) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    std::vector<std::string> args = argv;
    std::vector<std::string> env = ChildEnvironment(environment);
    std::vector<char*> argPointers = Pointers(args);
    std::vector<char*> envPointers = Pointers(env);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argPointers.data(),
                              envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end is closed at once, so read sees end of file once the child, and
    // anything it started, have closed theirs.
    close(pipeEnds[1]);
    if (spawned == 0) {
        char buffer[4096];
        for (ssize_t count; (count = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
            if (count > 0)
                run.output.append(buffer, static_cast<size_t>(count));
            else if (errno != EINTR)
                break;
        }
        int status = 0;
        // The pipe is read to its end before waiting, so a child whose output exceeds the pipe's
        // buffer is not left blocked on a write.
        while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
        }
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    close(pipeEnds[0]);
    return run;
}

}  // namespace orvane::test
