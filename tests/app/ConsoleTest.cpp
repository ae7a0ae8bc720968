// The real program without a window: `orvane --headless` as a child process.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/LocalAddresses.h"
#include "support/Eventually.h"
#include "support/ListeningLine.h"
#include "support/RawClient.h"
#include "support/SettingsBytes.h"
#include "support/TempDir.h"

extern char** environ;

namespace orvane::test {
namespace {

// A copy of the program in a folder of its own, since its settings live beside it.
class Program {
  public:
    explicit Program(const std::string& settingsText) {
        binary = dir / "orvane";
        std::filesystem::copy_file(ORVANE_BINARY, binary);
        dir.Write("settings.dat", SettingsFileBytes(settingsText));
        dir.Write("www/index.html", "<p>hello</p>");
    }
    ~Program() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (outputPipe != -1) close(outputPipe);
        if (errorPipe != -1) close(errorPipe);
    }

    std::string WwwFolder() const { return (dir / "www").string(); }

    // `outputPipeSize`, when given, shrinks the pipe of standard output to that many bytes.
    void Start(std::vector<std::string> args, int outputPipeSize = 0) {
        int outPipe[2], errPipe[2];
        ASSERT_EQ(pipe2(outPipe, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
        if (outputPipeSize != 0) {
            ASSERT_NE(fcntl(outPipe[1], F_SETPIPE_SZ, outputPipeSize), -1);
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
        args.insert(args.begin(), binary.string());
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(outPipe[1]);
        close(errPipe[1]);
        outputPipe = outPipe[0];
        errorPipe = errPipe[0];
    }

    // Reads `fd` until `pattern` matches what has been read, or the time is up.
    static bool ReadUntil(int fd, std::string& text, const std::regex& pattern,
                          int timeoutMs = 30000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!std::regex_search(text, pattern)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd entry{fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char buffer[4096];
            ssize_t count = read(fd, buffer, sizeof buffer);
            if (count <= 0) return std::regex_search(text, pattern);
            text.append(buffer, count);
        }
        return true;
    }
    bool OutputMatches(const std::regex& pattern) { return ReadUntil(outputPipe, output, pattern); }
    bool ErrorsMatch(const std::regex& pattern) { return ReadUntil(errorPipe, errors, pattern); }

    int WaitForExit() {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // The exit code, or nothing when the program is still running after the patience.
    std::optional<int> WaitForExitPatiently() {
        int status = 0;
        if (!Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; })) return std::nullopt;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void Signal(int signal) { kill(pid, signal); }

    std::string output, errors;

  private:
    TempDir dir;
    std::filesystem::path binary;
    pid_t pid = -1;
    int outputPipe = -1, errorPipe = -1;
};

TEST(Console, ServesLogsEachAnswerAndStopsCleanlyOnSigterm) {
    Program program("port=0;");
    program.Start({"--headless"});
    std::smatch match;
    ASSERT_TRUE(program.ErrorsMatch(ListeningLinePattern())) << program.errors;
    std::regex_search(program.errors, match, std::regex(":(\\d+)/"));
    uint16_t port = static_cast<uint16_t>(std::stoi(match[1].str()));
    // Every address a person could type, as a URL, loopback last.
    std::string urls;
    for (const std::string& url : ServerUrls(ReachableIPv4Addresses(), port))
        urls += "  " + url + "\n";
    EXPECT_NE(program.errors.find("listening on port " + std::to_string(port) + " at\n" + urls),
              std::string::npos)
        << program.errors;
    ASSERT_TRUE(program.OutputMatches(std::regex("^Orvane started successfully\\.\\.\\.\n")))
        << program.output;

    std::string answer = Exchange(port, "POST / HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(answer.starts_with("HTTP/1.0 501 Not Implemented\r\n")) << answer;
    EXPECT_NE(answer.find("\r\nContent-Length: 226\r\n"), std::string::npos);
    EXPECT_EQ(SplitAnswer(answer).body.size(), 226u);

    // One access line per answer, with a bare LF line end.
    EXPECT_TRUE(program.OutputMatches(std::regex(
        "\n\\[127\\.0\\.0\\.1 - \\d+/\\d+/\\d+@\\d+:\\d+:\\d+\\] \"POST / HTTP/1\\.0\"\n")))
        << program.output;

    // SIGUSR1 asks for a start: the console's server already runs, so nothing changes.
    program.Signal(SIGUSR1);
    EXPECT_TRUE(Exchange(port, "POST / HTTP/1.0\r\n\r\n").starts_with("HTTP/1.0 501"));

    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0);
    EXPECT_TRUE(program.OutputMatches(std::regex("\nOrvane stopped\n$"))) << program.output;
    EXPECT_EQ(program.output.find('\r'), std::string::npos);
}

// A reader that holds standard output and never reads must not keep the program from
// stopping: what cannot be written is dropped and counted on standard error.
TEST(Console, StopsOnSigtermWhileNobodyReadsItsOutput) {
    Program program("port=0;");
    program.Start({"--headless"}, 4096);
    ASSERT_TRUE(program.ErrorsMatch(ListeningLinePattern())) << program.errors;
    std::smatch match;
    std::regex_search(program.errors, match, std::regex(":(\\d+)/"));
    uint16_t port = static_cast<uint16_t>(std::stoi(match[1].str()));

    // Each access line is some 50 bytes: a few hundred fill a 4 KiB pipe many times over.
    for (int i = 0; i < 400; ++i) {
        ASSERT_TRUE(Exchange(port, "GET /index.html HTTP/1.0\r\n\r\n").starts_with("HTTP/1.0 "));
    }
    program.Signal(SIGTERM);
    std::optional<int> exitCode = program.WaitForExitPatiently();
    ASSERT_TRUE(exitCode.has_value()) << "still running long after SIGTERM";
    EXPECT_EQ(*exitCode, 0);
    EXPECT_TRUE(
        program.ErrorsMatch(std::regex("orvane: standard output is not keeping up; "
                                       "[1-9][0-9]* log lines were dropped\n")))
        << program.errors;
}

TEST(Console, AFailedStartExitsNonZeroAfterItsLogLine) {
    // Hold a port so that the program cannot bind it.
    int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    listen(holder, 1);
    socklen_t length = sizeof address;
    getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);

    Program program("port=" + std::to_string(ntohs(address.sin_port)) + ";");
    program.Start({"--headless"});
    EXPECT_EQ(program.WaitForExit(), 1);
    EXPECT_TRUE(program.OutputMatches(std::regex("^Failed to bind server socket\n$")))
        << program.output;
    EXPECT_TRUE(program.ErrorsMatch(
        std::regex("port " + std::to_string(ntohs(address.sin_port)) + " is in use")))
        << program.errors;
    close(holder);
}

TEST(Console, HelpAndVersionSayWhatTheyShould) {
    Program program("port=0;");
    program.Start({"--help"});
    EXPECT_EQ(program.WaitForExit(), 0);
    EXPECT_TRUE(program.OutputMatches(std::regex("Usage: orvane")));
    EXPECT_TRUE(program.OutputMatches(std::regex("--headless")));

    Program version("port=0;");
    version.Start({"--version"});
    EXPECT_EQ(version.WaitForExit(), 0);
    EXPECT_TRUE(version.OutputMatches(std::regex("^Orvane 1\\.0\\.0\\.1\n$")));
}

}  // namespace
}  // namespace orvane::test
