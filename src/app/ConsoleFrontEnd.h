#pragma once

#include <string>

namespace orvane {

class CHttpServer;

struct ConsoleOptions {
    bool qr = false;  // a QR code of the first network address under the addresses
    // How the user reaches the settings in use, for the advice about a missing folder.
    std::string configCommand = "orvane config";
};

// Runs `server` without a window: starts it at once, writes the log to standard output, and
// stops on SIGINT or SIGTERM. Returns the exit code: 0 after a clean stop, 1 when the
// server could not start. Call before any thread exists (it blocks the signals it waits for).
int RunConsoleFrontEnd(CHttpServer& server, const ConsoleOptions& options = {});

}  // namespace orvane
