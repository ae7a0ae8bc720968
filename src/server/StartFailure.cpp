/*
 * Turns a failed start's error and requested port into one sentence: the port is taken, a low port
 * needs privileges, or the system's error text.
 */
#include "server/StartFailure.h"

#include <cerrno>
#include <cstring>

namespace orvane {

std::string StartFailureText(int error, uint16_t port) {
    const std::string portText = "port " + std::to_string(port);
    if (error == EADDRINUSE) return portText + " is in use by another program";
    // Port 0 is left out of this case; e.g. EACCES on port 80 gives the privileges sentence, while
    // on port 8080 it gets the strerror text.
    if ((error == EACCES || error == EPERM) && port != 0 && port < 1024) {
        return "ports below 1024 need privileges (root, or the CAP_NET_BIND_SERVICE capability "
               "that the orvane service has)";
    }
    if (error == 0) return "the server could not start on " + portText;
    return "the server could not start on " + portText + ": " + std::strerror(error);
}

}  // namespace orvane
