/*
 * Occupies an ephemeral TCP port on every IPv4 address. The constructor binds port 0, listens, and
 * reads back the port the kernel chose. The destructor releases it.
 */
#include "support/PortHolder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvane::test {

PortHolder::PortHolder() {
    descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor == -1) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    if (bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(descriptor, 1) != 0 ||
        getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // On any failure the port stays 0, and the descriptor, if one was opened, stays open until
        // destruction.
        return;
    }
    port = ntohs(address.sin_port);
}

PortHolder::~PortHolder() {
    if (descriptor != -1) close(descriptor);
}

}  // namespace orvane::test
