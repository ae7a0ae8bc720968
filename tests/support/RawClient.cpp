#include "support/RawClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace orvane::test {

int ConnectToLoopback(uint16_t port, int receiveBuffer) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd == -1) return -1;
    if (receiveBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == -1) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a socket the peer has closed into an EPIPE error, instead
        // of a SIGPIPE that would end the test process.
        ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent == -1 && errno == EINTR) continue;
        // Any other error, or a zero count, ends the send as failed.
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

// When the connect fails, the descriptor stays -1, which Connected reports.
RawClient::RawClient(uint16_t port) : descriptor(ConnectToLoopback(port)) {
}

RawClient::~RawClient() {
    if (descriptor != -1) close(descriptor);
}

bool RawClient::Send(std::string_view bytes) {
    return SendAll(descriptor, bytes);
}

void RawClient::ShutdownSending() {
    shutdown(descriptor, SHUT_WR);
}

void RawClient::ResetOnClose() {
    // Lingering on with a zero timeout makes close drop any unsent data and send RST.
    linger abort{1, 0};
    setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

std::string RawClient::ReadAll(int timeoutMs) {
    std::string received;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[65536];
    for (;;) {
        // The time left is recomputed on every pass, so the deadline bounds the whole read, not
        // each single wait.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd entry{descriptor, POLLIN, 0};
        int ready = poll(&entry, 1, static_cast<int>(left.count()));
        if (ready == -1 && errno == EINTR) continue;
        if (ready <= 0) break;
        ssize_t count = recv(descriptor, buffer, sizeof buffer, 0);
        if (count == -1 && errno == EINTR) continue;
        // A zero count is the server's orderly close; a read error also ends the loop, returning
        // what has arrived so far.
        if (count <= 0) break;
        received.append(buffer, static_cast<size_t>(count));
    }
    return received;
}

bool RawClient::ClosedWithoutAnswer(int timeoutMs) {
    pollfd entry{descriptor, POLLIN, 0};
    // If nothing becomes readable in time, or poll fails, the connection counts as not closed.
    if (poll(&entry, 1, timeoutMs) <= 0) return false;
    char byte;
    // A readable socket whose recv returns zero or fails means the server closed or reset it
    // first; a received byte means the server answered.
    return recv(descriptor, &byte, 1, 0) <= 0;
}

std::string Exchange(uint16_t port, std::string_view request, int timeoutMs) {
    RawClient client(port);
    if (!client.Connected() || !client.Send(request)) return {};
    return client.ReadAll(timeoutMs);
}

Answer SplitAnswer(const std::string& bytes) {
    size_t end = bytes.find("\r\n\r\n");
    // Without a blank line the whole text is the head. The head keeps its CRLFCRLF, so "HTTP/1.0
    // 200 OK\r\n\r\nhi" splits into a 19-byte head and the body "hi".
    if (end == std::string::npos) return {bytes, {}};
    return {bytes.substr(0, end + 4), bytes.substr(end + 4)};
}

}  // namespace orvane::test
