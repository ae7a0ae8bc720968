#include "app/ConsoleFrontEnd.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "app/ConsoleLog.h"
#include "platform/LocalAddresses.h"
#include "platform/Signals.h"
#include "server/CHttpServer.h"
#include "server/StartFailure.h"

namespace orvane {

namespace {

// Every address a person may type, each as a URL on a line of its own.
std::string ListeningText(uint16_t port) {
    std::string text = "listening on port " + std::to_string(port) + " at";
    for (const std::string& url : ServerUrls(ReachableIPv4Addresses(), port)) text += "\n  " + url;
    return text;
}

void Note(const std::string& text) {
    std::string line = "orvane: " + text + "\n";
    [[maybe_unused]] ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

int WaitForStopSignal() {
    const sigset_t set = FrontEndSignals();
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0) continue;
        // SIGUSR1 asks for a start; the console's server already runs.
        if (signal != SIGUSR1) return signal;
    }
}

}  // namespace

// From a stop signal to the end of the process: the log gets this long to reach standard
// output, so that a reader that stalls the pipe cannot keep the program from stopping.
constexpr auto kLogGrace = std::chrono::milliseconds(500);

int RunConsoleFrontEnd(CHttpServer& server) {
    // Blocked before any thread exists, so that every thread inherits the mask and only
    // sigwait below receives these signals.
    BlockFrontEndSignals();
    ConsoleLog log(STDOUT_FILENO);
    server.SetOwner(&log);

    int exitCode = 0;
    if (server.Start() == 1) {
        Note(ListeningText(server.GetBoundPort()));
        WaitForStopSignal();
        auto deadline = std::chrono::steady_clock::now() + kLogGrace;
        server.Stop();
        log.Finish(deadline);
    } else {
        uint16_t port = server.GetSettings().port;
        Note(StartFailureText(server.GetStartError(), port) +
             "; choose another port, for example: orvane config port 8080");
        exitCode = 1;
        log.Finish(std::chrono::steady_clock::now() + kLogGrace);
    }
    server.SetOwner(nullptr);
    return exitCode;
}

}  // namespace orvane
