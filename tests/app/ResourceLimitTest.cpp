// The real program with too few descriptors for its clients: it must neither spin nor fall
// over, and it must serve again on its own once descriptors come back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/EngineLimits.h"
#include "support/Eventually.h"
#include "support/ListeningLine.h"
#include "support/ProcessCounts.h"
#include "support/RawClient.h"
#include "support/SettingsBytes.h"
#include "support/TempDir.h"

namespace orvane::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr rlim_t kDescriptorLimit = 256;
const std::string kPage = "<p>hello</p>";

bool IsHonestAnswer(const std::string& answer) {
    return answer.starts_with("HTTP/1.0 200 OK\r\n") && answer.ends_with("\r\n\r\n" + kPage);
}

// A copy of the program beside its own settings, started with a hard descriptor limit.
class LimitedProgram {
  public:
    LimitedProgram() {
        binary = dir / "orvane";
        std::filesystem::copy_file(ORVANE_BINARY, binary);
        dir.Write("www/index.html", kPage);
        dir.Write("settings.dat",
                  SettingsFileBytes("port=0;dir=[/]" + (dir / "www").string() + ";"));
    }
    ~LimitedProgram() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (err != -1) close(err);
    }

    void Start() {
        int errPipe[2];
        ASSERT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
        // The access lines go to a file, so that a full pipe never stalls the program.
        int out =
            open((dir / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_NE(out, -1);
        std::string path = binary.string();
        std::string headless = "--headless";
        char* argv[] = {path.data(), headless.data(), nullptr};
        pid = fork();
        ASSERT_NE(pid, -1);
        if (pid == 0) {
            // Only async-signal-safe calls between fork and exec.
            rlimit limit{kDescriptorLimit, kDescriptorLimit};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
            dup2(out, STDOUT_FILENO);
            dup2(errPipe[1], STDERR_FILENO);
            execv(argv[0], argv);
            _exit(127);
        }
        close(out);
        close(errPipe[1]);
        err = errPipe[0];
    }

    // The port from the console's "listening on" line.
    uint16_t WaitForPort() {
        std::string text;
        std::smatch match;
        const std::regex& listening = ListeningLinePattern();
        auto deadline = Clock::now() + std::chrono::seconds(30);
        while (!std::regex_search(text, match, listening) && Clock::now() < deadline) {
            pollfd entry{err, POLLIN, 0};
            if (poll(&entry, 1, 100) <= 0) continue;
            char buffer[1024];
            ssize_t count = read(err, buffer, sizeof buffer);
            if (count <= 0) break;
            text.append(buffer, static_cast<size_t>(count));
        }
        return match.empty() ? 0 : static_cast<uint16_t>(std::stoi(match[1].str()));
    }

    bool Running() { return waitpid(pid, nullptr, WNOHANG) == 0; }
    int Descriptors() const { return OpenDescriptors(pid); }
    int Threads() const { return ThreadCount(pid); }
    double Cpu() const { return CpuSeconds(pid); }

    int Terminate() {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

  private:
    TempDir dir;
    std::filesystem::path binary;
    pid_t pid = -1;
    int err = -1;
};

TEST(ResourceLimit, OutOfDescriptorsTheProgramNeitherSpinsNorFallsAndRecoversOnItsOwn) {
    constexpr int kIdle = 300;
    LimitedProgram program;
    program.Start();
    uint16_t port = program.WaitForPort();
    ASSERT_NE(port, 0) << "no listening line";
    const int listeningDescriptors = program.Descriptors();
    ASSERT_TRUE(IsHonestAnswer(Exchange(port, "GET /index.html HTTP/1.0\r\n\r\n")));
    // The connection's descriptor goes once its thread is done with it.
    ASSERT_TRUE(Eventually([&] { return program.Descriptors() <= listeningDescriptors; }))
        << program.Descriptors() << " descriptors against " << listeningDescriptors;
    const int baselineDescriptors = program.Descriptors();
    const int baselineThreads = program.Threads();

    // More stalled clients than the program has descriptors: it takes what it can, and the
    // rest wait in the kernel's queue or are turned away. Each sends half a head, so that
    // it holds a thread and a descriptor (a client that sends nothing waits without a
    // thread, and silent ones crowd out only one another).
    std::vector<std::unique_ptr<RawClient>> idle;
    auto heldFrom = Clock::now();
    for (int i = 0; i < kIdle; ++i) {
        idle.push_back(std::make_unique<RawClient>(port));
        ASSERT_TRUE(idle.back()->Connected()) << "client " << i;
        ASSERT_TRUE(idle.back()->Send("GET /index.html HTTP/1.0\r\n")) << "client " << i;
    }
    // However slowly the machine lets it take them, the queue holds more than it can take.
    ASSERT_TRUE(Eventually([&] {
        return program.Descriptors() > static_cast<int>(kDescriptorLimit) - 20;
    })) << "the limit was never reached: "
        << program.Descriptors() << " descriptors";
    const int peakDescriptors = program.Descriptors();

    // While it is out of descriptors, a spinning accept loop would burn a whole core.
    const double cpuBefore = program.Cpu();
    auto measuredFrom = Clock::now();
    std::this_thread::sleep_for(milliseconds(3000));
    const double cpu = program.Cpu() - cpuBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - measuredFrom).count();
    EXPECT_LT(cpu, 0.3 * wall) << cpu << " s of processor time in " << wall << " s";
    ASSERT_TRUE(program.Running()) << "the program ended";
    const int peakThreads = program.Threads();

    // Nothing is released by the clients: the program's own limits end the idle connections
    // and service resumes without help.
    const bool served = Eventually(
        [&] { return IsHonestAnswer(Exchange(port, "GET /index.html HTTP/1.0\r\n\r\n", 2000)); },
        std::chrono::seconds(60));
    auto resumedAfter = std::chrono::duration_cast<milliseconds>(Clock::now() - heldFrom).count();
    EXPECT_TRUE(served) << "no honest request was answered within 60 s";
    std::printf(
        "%d idle clients against %d descriptors: %.2f s of processor time in %.1f s, peak %d "
        "descriptors and %d threads, served again after %lld ms\n",
        kIdle, static_cast<int>(kDescriptorLimit), cpu, wall, peakDescriptors, peakThreads,
        static_cast<long long>(resumedAfter));

    // Resets end the connections taken from the queue meanwhile at once, rather than at their
    // inactivity limit.
    for (auto& client : idle) client->ResetOnClose();
    idle.clear();
    // Reusable threads stay a while, no more than the pool keeps.
    const int threadBound = baselineThreads + static_cast<int>(EngineLimits{}.idleThreads);
    auto settled = [&] {
        return program.Descriptors() <= baselineDescriptors && program.Threads() <= threadBound;
    };
    EXPECT_TRUE(Eventually(settled));
    EXPECT_LE(program.Descriptors(), baselineDescriptors) << "descriptors were not given back";
    EXPECT_TRUE(IsHonestAnswer(Exchange(port, "GET /index.html HTTP/1.0\r\n\r\n")));
    EXPECT_LE(program.Threads(), threadBound);
    EXPECT_EQ(program.Terminate(), 0);
}

}  // namespace
}  // namespace orvane::test
