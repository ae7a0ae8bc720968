#include "app/ConsoleFrontEnd.h"

#include <signal.h>
#include <unistd.h>

#include <string>

#include "app/ConsoleLog.h"
#include "platform/Signals.h"
#include "server/CHttpServer.h"

namespace orvane {

namespace {

void Note(const std::string& text) {
    std::string line = "orvane: " + text + "\n";
    [[maybe_unused]] ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

int WaitForStopSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR1);
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0) continue;
        // SIGUSR1 asks for a start; the console's server already runs.
        if (signal != SIGUSR1) return signal;
    }
}

}  // namespace

int RunConsoleFrontEnd(CHttpServer& server) {
    // Blocked before any thread exists, so that every thread inherits the mask and only
    // sigwait below receives these signals.
    BlockFrontEndSignals();
    ConsoleLog log(STDOUT_FILENO);
    server.SetOwner(&log);

    int exitCode = 0;
    if (server.Start() == 1) {
        Note("listening on http://0.0.0.0:" + std::to_string(server.GetBoundPort()) + "/");
        WaitForStopSignal();
        server.Stop();
    } else {
        uint16_t port = server.GetSettings().port;
        if (port < 1024 && geteuid() != 0) {
            Note("ports below 1024 need root; choose another port, for example: orvane config port 8080");
        }
        exitCode = 1;
    }
    log.Flush();
    server.SetOwner(nullptr);
    return exitCode;
}

}  // namespace orvane
