#pragma once
// The main window's status line: where the running server can be reached, or that it is
// stopped and, after a failed start, why.

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

struct ServerStatus {
    bool running = false;
    std::vector<std::string> urls;  // where it serves, the first one to open in a browser
    uint16_t listenedPort = 0;
    uint16_t savedPort = 0;    // the settings' port, which the next start will use
    std::string startFailure;  // why the last start failed; empty when it did not
    QString reach;             // who can reach `urls`, in one line
    QString missingFolder;     // the folder served at "/" when it does not exist
};

// Rich text: the first URL is a link; the rest are plain.
QString ServerStatusText(const ServerStatus& status);

}  // namespace orvane
