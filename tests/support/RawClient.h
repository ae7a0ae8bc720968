#pragma once
// A raw TCP client for black-box tests: connects to 127.0.0.1 only, sends bytes exactly as
// given, reads to the server's close.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::test {

class RawClient {
  public:
    explicit RawClient(uint16_t port);  // connects at once; Connected() tells the outcome
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connected() const { return descriptor != -1; }
    bool Send(std::string_view bytes);
    void ShutdownSending();
    // The close (at destruction) then sends a reset instead of a FIN.
    void ResetOnClose();
    // Everything the server sends until it closes, or until `timeoutMs` passes.
    std::string ReadAll(int timeoutMs = 30000);
    // True when the server closed the connection within `timeoutMs` having sent nothing.
    bool ClosedWithoutAnswer(int timeoutMs);
    int Descriptor() const { return descriptor; }

  private:
    int descriptor = -1;
};

// A connected socket to 127.0.0.1:`port`, or -1. A `receiveBuffer` above 0 is set before
// connecting, so that the window the server sees is small from the start.
int ConnectToLoopback(uint16_t port, int receiveBuffer = 0);
// Sends all of `bytes`; false when the connection fails first.
bool SendAll(int fd, std::string_view bytes);

// One request on a fresh connection: send `request`, return all the server sent.
std::string Exchange(uint16_t port, std::string_view request, int timeoutMs = 30000);

// Splits an answer at its first blank line into head and body.
struct Answer {
    std::string head;
    std::string body;
};
Answer SplitAnswer(const std::string& bytes);

}  // namespace orvane::test
