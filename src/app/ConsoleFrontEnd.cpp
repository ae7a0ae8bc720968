#include "app/ConsoleFrontEnd.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/ConsoleLog.h"
#include "app/StartNotes.h"
#include "platform/LocalAddresses.h"
#include "platform/Signals.h"
#include "server/CHttpServer.h"
#include "server/StartFailure.h"
#include "settings/CServerSettings.h"
#include "settings/MissingFolders.h"
#include "settings/SettingsLocation.h"
#include "sharing/NetworkReach.h"
#include "sharing/QrCode.h"

namespace orvane {

namespace {

// Every address a person may type, each as a URL on a line of its own, then who can reach
// them.
std::string ListeningText(const std::vector<std::string>& addresses, uint16_t port) {
    std::string text = "listening on port " + std::to_string(port) + " at";
    for (const std::string& url : ServerUrls(addresses, port)) text += "\n  " + url;
    return text + "\n" + ReachLine(ClassifyReach(addresses));
}

void Say(const std::string& text) {
    [[maybe_unused]] ssize_t written = write(STDERR_FILENO, text.data(), text.size());
}

void Note(const std::string& text) {
    Say("orvane: " + text + "\n");
}

// For a phone's camera: the first address another device can reach.
void ShowQrCode(const std::vector<std::string>& addresses, uint16_t port) {
    std::string url = FirstNetworkUrl(addresses, port);
    if (url.empty()) {
        Note("no QR code: this computer has no network address another device could reach");
        return;
    }
    QrCode code = EncodeQr(url);
    if (code.size == 0) {
        Note("no QR code: " + url + " could not be encoded");
        return;
    }
    Say(QrHalfBlocks(code));
}

// Said before the start, so that it stands above the addresses rather than among the log.
void NoteMissingFolders(const CServerSettings& settings, const ConsoleOptions& options) {
    std::string home = HomeFolder();
    for (const MissingFolder& missing : MissingAliasFolders(settings.aliases))
        Note(MissingFolderText(missing, home, options.configCommand));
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

int RunConsoleFrontEnd(CHttpServer& server, const ConsoleOptions& options) {
    // Blocked before any thread exists, so that every thread inherits the mask and only
    // sigwait below receives these signals.
    BlockFrontEndSignals();
    ConsoleLog log(STDOUT_FILENO);
    server.SetOwner(&log);

    NoteMissingFolders(server.GetSettings(), options);
    int exitCode = 0;
    if (server.Start() == 1) {
        std::vector<std::string> addresses = ReachableIPv4Addresses();
        Note(ListeningText(addresses, server.GetBoundPort()));
        if (options.qr) ShowQrCode(addresses, server.GetBoundPort());
        WaitForStopSignal();
        auto deadline = std::chrono::steady_clock::now() + kLogGrace;
        server.Stop();
        log.Finish(deadline);
    } else {
        const CServerSettings& settings = server.GetSettings();
        std::string advice = "; choose another port with --port N";
        if (!settings.forThisRunOnly) {
            advice += " for this run, or keep one with: " + options.configCommand + " port 8080";
        }
        Note(StartFailureText(server.GetStartError(), settings.port) + advice);
        exitCode = 1;
        log.Finish(std::chrono::steady_clock::now() + kLogGrace);
    }
    server.SetOwner(nullptr);
    return exitCode;
}

}  // namespace orvane
