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
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/LocalAddresses.h"
#include "sharing/NetworkReach.h"
#include "support/AsAnotherUser.h"
#include "support/Eventually.h"
#include "support/ListeningLine.h"
#include "support/PortHolder.h"
#include "support/QrPicture.h"
#include "support/RawClient.h"
#include "support/RunProgram.h"
#include "support/SettingsBytes.h"
#include "support/TempDir.h"

extern char** environ;

namespace orvane::test {
namespace {

// Where a Program keeps its settings.
enum class Install {
    portable,  // beside itself: a folder of its own, as `scripts/run` has it
    forUsers,  // in $HOME/.config: its own folder is one it may not write, as /usr/bin is
};

// A copy of the program in a folder of its own, since its settings live beside it.
class Program {
  public:
    explicit Program(const std::string& settingsText) : Program(Install::portable) {
        dir.Write("settings.dat", SettingsFileBytes(settingsText));
    }
    // No settings file: the program's first run makes one.
    explicit Program(Install install) {
        std::filesystem::path folder = dir.Path();
        if (install == Install::forUsers) {
            // Open to the user a test drops to, but not writable by it.
            std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));
            folder = dir / "bin";
            std::filesystem::create_directory(folder);
        }
        binary = folder / "orvane";
        std::filesystem::copy_file(ORVANE_BINARY, binary);
        if (install == Install::forUsers)
            std::filesystem::permissions(folder, std::filesystem::perms(0555));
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
    std::filesystem::path Folder() const { return dir.Path(); }
    std::string Binary() const { return binary.string(); }
    // The port of the console's announcement, once it has come; 0 when it did not.
    uint16_t ListeningPort() {
        std::smatch match;
        if (!ErrorsMatch(ListeningLinePattern())) return 0;
        std::regex_search(errors, match, ListeningLinePattern());
        return static_cast<uint16_t>(std::stoi(match[1].str()));
    }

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

// A folder named on the command line is served at / for this run: the settings file is
// neither read nor written.
TEST(Console, AFolderIsServedForThisRunOnly) {
    for (bool withFile : {false, true}) {
        SCOPED_TRACE(withFile ? "with a settings file" : "without a settings file");
        std::optional<Program> held;
        if (withFile) {
            held.emplace("port=1;dir=[\\]/nowhere;");
        } else {
            held.emplace(Install::portable);
        }
        Program& program = *held;
        const std::string before = ReadFileBytes(program.Folder() / "settings.dat");
        program.Start({"--headless", "--port", "0", program.WwwFolder() + "/"});
        uint16_t port = program.ListeningPort();
        ASSERT_NE(port, 0) << program.errors;
        std::string answer = Exchange(port, "GET / HTTP/1.0\r\n\r\n");
        EXPECT_TRUE(answer.starts_with("HTTP/1.0 200 OK\r\n")) << answer;
        EXPECT_EQ(SplitAnswer(answer).body, "<p>hello</p>");
        program.Signal(SIGTERM);
        EXPECT_EQ(program.WaitForExit(), 0);
        EXPECT_EQ(ReadFileBytes(program.Folder() / "settings.dat"), before);
        EXPECT_EQ(std::filesystem::exists(program.Folder() / "settings.dat"), withFile);
    }
}

// --port without a folder replaces the saved port for this run, and the file keeps its own.
TEST(Console, PortOverridesTheSavedPortForThisRun) {
    PortHolder held;
    Program program(Install::portable);
    const std::string saved = SettingsFileBytes(Utf8ToWide(
        "port=" + std::to_string(held.Port()) + ";dir=[\\]" + program.WwwFolder() + ";"));
    std::ofstream(program.Folder() / "settings.dat", std::ios::binary) << saved;
    program.Start({"--headless", "--port=0"});
    uint16_t port = program.ListeningPort();
    ASSERT_NE(port, 0) << program.errors;
    EXPECT_NE(port, held.Port());
    EXPECT_EQ(SplitAnswer(Exchange(port, "GET / HTTP/1.0\r\n\r\n")).body, "<p>hello</p>");
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0);
    EXPECT_EQ(ReadFileBytes(program.Folder() / "settings.dat"), saved);
}

// What is refused is refused before anything starts: exit code 2, the reason naming what was
// refused, and the usage.
TEST(Console, RefusalsExitWithTwoNamingWhatWasRefused) {
    Program program("port=0;");
    const std::string missing = (program.Folder() / "missing").string();
    const std::string file = (program.Folder() / "settings.dat").string();
    struct Row {
        std::vector<std::string> args;
        std::string named;
        bool usage;
    };
    const std::vector<Row> rows = {
        {{"--bogus"}, "orvane: unrecognized option '--bogus'\n", true},
        {{"--headless", "--bogus"}, "orvane: unrecognized option '--bogus'\n", true},
        {{"start", "a", "b"}, "orvane: extra argument 'b'", true},
        {{"--headless", "--port", "x"}, "orvane: 'x' is not a port", true},
        {{"--headless", missing}, "orvane: " + missing + ": no such folder\n", false},
        {{"--headless", file}, "orvane: " + file + ": not a folder\n", false},
    };
    for (const Row& row : rows) {
        std::vector<std::string> argv = {program.Binary()};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        SCOPED_TRACE(argv.back());
        ProgramRun run = RunProgram(argv, {"DISPLAY", "WAYLAND_DISPLAY"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.output.rfind(row.named, 0), 0u) << run.output;
        EXPECT_EQ(run.output.find("Usage: orvane") != std::string::npos, row.usage) << run.output;
        EXPECT_EQ(run.output.find("listening"), std::string::npos) << run.output;
    }
}

// A folder holding private files is served only with --yes.
TEST(Console, AFolderWithPrivateFilesIsRefusedUnlessYesIsGiven) {
    Program program(Install::portable);
    std::filesystem::create_directories(program.Folder() / "www" / "keys" / ".ssh");
    ProgramRun refused =
        RunProgram({program.Binary(), "--headless", "--port", "0", program.WwwFolder()});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.output.rfind("orvane: " + program.WwwFolder() +
                                       "/keys/.ssh holds private keys; everyone on your network "
                                       "could download them.\n",
                                   0),
              0u)
        << refused.output;
    EXPECT_NE(refused.output.find("add --yes"), std::string::npos) << refused.output;

    program.Start({"--headless", "--port", "0", "--yes", program.WwwFolder()});
    uint16_t port = program.ListeningPort();
    ASSERT_NE(port, 0) << program.errors;
    EXPECT_EQ(SplitAnswer(Exchange(port, "GET / HTTP/1.0\r\n\r\n")).body, "<p>hello</p>");
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0);
}

// Under the addresses: who can reach them, and with --qr a code a phone's camera reads as
// the first network address.
TEST(Console, SaysWhoCanReachTheAddressesAndDrawsTheirQrCode) {
    Program program(Install::portable);
    program.Start({"--headless", "--qr", "--port", "0", program.WwwFolder()});
    uint16_t port = program.ListeningPort();
    ASSERT_NE(port, 0) << program.errors;
    const std::vector<std::string> addresses = ReachableIPv4Addresses();
    std::string urls;
    for (const std::string& url : ServerUrls(addresses, port)) urls += "  " + url + "\n";
    const std::string announcement = "listening on port " + std::to_string(port) + " at\n" + urls +
                                     ReachLine(ClassifyReach(addresses)) + "\n";
    // Nothing more comes on standard error until the end: read it all.
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0);
    program.ErrorsMatch(std::regex("\\x01"));
    std::string first;
    for (const std::string& address : addresses)
        if (first.empty() && !address.starts_with("127.")) first = address;
    size_t at = program.errors.find(announcement);
    ASSERT_NE(at, std::string::npos) << program.errors;
    const std::string drawing = program.errors.substr(at + announcement.size());
    if (first.empty()) {
        EXPECT_EQ(drawing.rfind("orvane: no QR code", 0), 0u) << program.errors;
        return;
    }
    const std::string url = "http://" + first + ":" + std::to_string(port) + "/";
    for (TerminalColours colours : {TerminalColours::darkOnLight, TerminalColours::lightOnDark}) {
        EXPECT_EQ(ReadQrCodes(TerminalPicture(drawing, colours)), std::vector<std::string>{url});
    }
}

// The first minute of a normal user with an installed program and a fresh home folder:
// the first run names the folder it serves, which is not there yet; once it is, it is
// served with no config command.
TEST(Console, ANewUsersFirstRunNamesTheMissingFolderThenServesIt) {
    Program program(Install::forUsers);
    const std::filesystem::path home = program.Folder() / "home";
    std::filesystem::create_directory(home);
    std::filesystem::permissions(home, std::filesystem::perms::all);
    const std::string sysctl = ReadFileBytes("/proc/sys/net/ipv4/ip_unprivileged_port_start");
    const std::string firstRunPort = !sysctl.empty() && std::stoi(sysctl) <= 80 ? "80" : "8080";

    int outcome = RunAsAnotherUser([&] {
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        ProgramRun config = RunProgram({program.Binary(), "config"});
        if (config.output.find("Port: " + firstRunPort + "\n") == std::string::npos) return 1;
        if (config.output.find("/ -> " + home.string() + "/public_html\n") == std::string::npos)
            return 2;

        Program& first = program;
        first.Start({"--headless", "--port", "0"});
        if (first.ListeningPort() == 0) return 3;
        if (first.errors.find("orvane: the folder " + home.string() +
                              "/public_html, served at /, does not exist") == std::string::npos ||
            first.errors.find("mkdir -p ~/public_html") == std::string::npos) {
            return 4;
        }
        first.Signal(SIGTERM);
        if (first.WaitForExit() != 0) return 5;

        std::filesystem::create_directory(home / "public_html");
        std::ofstream(home / "public_html" / "index.html") << "<p>mine</p>";
        first.errors.clear();
        first.Start({"--headless", "--port", "0"});
        uint16_t port = first.ListeningPort();
        if (port == 0) return 6;
        if (first.errors.find("does not exist") != std::string::npos) return 7;
        if (SplitAnswer(Exchange(port, "GET / HTTP/1.0\r\n\r\n")).body != "<p>mine</p>") return 8;
        first.Signal(SIGTERM);
        return first.WaitForExit() == 0 ? 0 : 9;
    });
    EXPECT_EQ(outcome, 0);
    EXPECT_TRUE(std::filesystem::exists(home / ".config" / "orvane" / "settings.dat"));
    EXPECT_FALSE(std::filesystem::exists(program.Folder() / "bin" / "settings.dat"));
}

}  // namespace
}  // namespace orvane::test
