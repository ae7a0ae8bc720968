#pragma once

namespace orvane {

class CHttpServer;

// Runs `server` without a window: starts it at once, writes the log to standard output, and
// stops on SIGINT or SIGTERM. Returns the exit code: 0 after a clean stop, 1 when the
// server could not start. Call before any thread exists (it blocks the signals it waits for).
int RunConsoleFrontEnd(CHttpServer& server);

}  // namespace orvane
