// The server under the service unit's system-call filter (under_service_filter applies it):
// it starts, names every address it serves on, answers, and stops on SIGTERM with 0.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "platform/LocalAddresses.h"
#include "support/Eventually.h"
#include "support/ListeningLine.h"
#include "support/RawClient.h"
#include "support/RunProgram.h"
#include "support/SettingsBytes.h"
#include "support/TempDir.h"

// The process's environment, which ChildEnvironment copies for the spawned server.
extern char** environ;

namespace orvane::test {
namespace {

// Reads `fd` into `text` until `pattern` is found in it, the pipe ends, or the patience runs out.
bool ReadUntil(int fd, std::string& text, const std::regex& pattern) {
    // One deadline covers the whole wait, however many reads it takes.
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    // The pattern is tested before each read, so text that already holds a match returns true at
    // once without touching the pipe.
    while (!std::regex_search(text, pattern)) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLIN, 0};
        // Each poll waits only for the time still left; a deadline already passed, a timeout or a
        // poll error all end the wait with false.
        if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[4096];
        ssize_t count = read(fd, buffer, sizeof buffer);
        // A read of zero means the pipe's write end is closed, so the program has ended and no
        // match can come.
        if (count <= 0) return false;
        text.append(buffer, static_cast<size_t>(count));
    }
    return true;
}

// LeakSanitizer stops the world with ptrace, which the filter refuses like any debugger.
std::vector<std::string> ChildEnvironment() {
    // Every variable but ASAN_OPTIONS is copied as it stands.
    std::vector<std::string> variables;
    std::string asanOptions = "ASAN_OPTIONS=detect_leaks=0";
    for (char** variable = environ; *variable != nullptr; ++variable) {
        std::string text = *variable;
        if (text.starts_with("ASAN_OPTIONS=")) {
            // Existing options are kept and detect_leaks=0 is added after them, for example
            // "ASAN_OPTIONS=abort_on_error=1" becomes
            // "ASAN_OPTIONS=abort_on_error=1:detect_leaks=0".
            asanOptions = text + ":detect_leaks=0";
        } else {
            variables.push_back(text);
        }
    }
    // Added even when the environment had no ASAN_OPTIONS, so the child always gets
    // detect_leaks=0.
    variables.push_back(asanOptions);
    return variables;
}

// Spawns the filter wrapper, which runs the server under the filter, with its stdout and stderr on
// two pipes; the fields are public so that tests read the pipes and signal the process directly.
class FilteredServer {
  public:
    explicit FilteredServer(const std::vector<std::string>& arguments) {
        int outPipe[2], errPipe[2];
        // If a pipe cannot be made, pid stays -1, which the test's check on pid catches.
        if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The pipes' own ends are close-on-exec, but the copies made on the standard descriptors
        // are not, so only stdout and stderr survive into the child.
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
        // The wrapper comes first and executes the server binary with the remaining arguments.
        std::vector<std::string> args = {UNDER_SERVICE_FILTER, ORVANE_BINARY};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // These pointers point into the strings in args, so args must outlive the spawn call.
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = ChildEnvironment();
        std::vector<char*> envp;
        for (std::string& variable : environment) envp.push_back(variable.data());
        envp.push_back(nullptr);
        // posix_spawn takes argv[0] as a path and does no PATH search.
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // Closing the parent's copies of the write ends lets reads see end of file once the child
        // exits.
        close(outPipe[1]);
        close(errPipe[1]);
        out = outPipe[0];
        err = errPipe[0];
    }
    // A server still running is killed and reaped so that no process outlives the test.
    ~FilteredServer() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(out);
        close(err);
    }

    // The exit code, 128 + the signal's number when a signal ended it, or -1 when the
    // program is still running after the patience.
    int ExitCode() {
        int status = 0;
        // waitpid with WNOHANG is polled until it returns the pid; if the child never ends, -1 is
        // returned and pid is kept so the destructor kills it.
        if (!Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; })) return -1;
        // Once the child is reaped, the destructor must not signal or wait for it again.
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    pid_t pid = -1;
    int out = -1, err = -1;
    std::string stdoutText, stderrText;
};

TEST(ServiceFilter, TheServerStartsServesListsItsAddressesAndStopsUnderIt) {
    TempDir dir;
    dir.Write("www/index.html", "<p>filtered</p>");
    std::string settings =
        dir.Write("settings.dat",
                  SettingsFileBytes("port=0;dir=[/]" + (dir / "www").string() + ";"))
            .string();
    // The settings file is named explicitly, so the program does not look beside the binary.
    FilteredServer program({"--headless", "--settings", settings});
    ASSERT_GT(program.pid, 0);

    // The listening line goes to stderr; with port=0 the port it names is the only way to learn
    // where to connect.
    ASSERT_TRUE(ReadUntil(program.err, program.stderrText, ListeningLinePattern()))
        << program.stderrText;
    std::smatch match;
    // ReadUntil keeps no match groups, so the search is run again to capture the port.
    ASSERT_TRUE(std::regex_search(program.stderrText, match, ListeningLinePattern()));
    uint16_t port = static_cast<uint16_t>(std::stoi(match[1].str()));
    // The same addresses as an unfiltered process finds: listing them needs netlink.
    std::string urls;
    // The expected list is built in this unfiltered test process, so a filtered server that could
    // not enumerate its addresses would print a different block.
    for (const std::string& url : ServerUrls(ReachableIPv4Addresses(), port)) {
        urls += "  " + url + "\n";
    }
    // The whole block must appear: the header line, then every URL indented by two spaces, one per
    // line.
    EXPECT_NE(program.stderrText.find("listening on port " + std::to_string(port) + " at\n" + urls),
              std::string::npos)
        << program.stderrText;
    // The start message must open stdout, which the anchor at its start requires.
    ASSERT_TRUE(ReadUntil(program.out, program.stdoutText,
                          std::regex("^Orvane started successfully\\.\\.\\.\n")))
        << program.stdoutText;

    Answer answer = SplitAnswer(Exchange(port, "GET /index.html HTTP/1.0\r\n\r\n"));
    EXPECT_TRUE(answer.head.starts_with("HTTP/1.0 200 OK\r\n")) << answer.head;
    EXPECT_EQ(answer.body, "<p>filtered</p>");
    // The request's access line appears on stdout after the answer has been sent.
    EXPECT_TRUE(ReadUntil(program.out, program.stdoutText,
                          std::regex("\"GET /index\\.html HTTP/1\\.0\"\n")))
        << program.stdoutText;

    // SIGTERM must lead to a clean stop: exit code 0 and "Orvane stopped" as the last line of
    // stdout.
    kill(program.pid, SIGTERM);
    EXPECT_EQ(program.ExitCode(), 0) << program.stderrText;
    EXPECT_TRUE(ReadUntil(program.out, program.stdoutText, std::regex("\nOrvane stopped\n$")))
        << program.stdoutText;
}

// The filter is really there: a call of @resources (sched_setaffinity) is refused, one that
// the service set holds is not.
TEST(ServiceFilter, ACallOutsideTheServiceSetIsRefused) {
    // Each row is a command line and whether it should exit with 0.
    struct Row {
        const char* name;
        std::vector<std::string> argv;
        bool succeeds;
    };
    // The unfiltered row shows taskset works on this machine, and the /bin/true row shows the
    // filter alone does not stop a program from running, so a failing filtered taskset is due to
    // the refused call.
    const std::vector<Row> rows = {
        {"taskset unfiltered", {"/usr/bin/taskset", "-c", "0", "true"}, true},
        {"taskset filtered", {UNDER_SERVICE_FILTER, "/usr/bin/taskset", "-c", "0", "true"}, false},
        {"true filtered", {UNDER_SERVICE_FILTER, "/bin/true"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProgramRun run = RunProgram(row.argv);
        // Any nonzero exit code counts as failure here.
        EXPECT_EQ(run.exitCode == 0, row.succeeds) << run.output;
        if (!row.succeeds) {
            // This is strerror's text for EPERM, the error the filter returns for calls it
            // refuses.
            EXPECT_NE(run.output.find("Operation not permitted"), std::string::npos) << run.output;
        }
    }
}

}  // namespace
}  // namespace orvane::test
