#pragma once
// Reads one request head from a connection, without ever blocking inside a receive.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "net/CTcpSocket.h"

namespace orvane {

// The reader's limits, from the settings and the server's EngineLimits.
struct HeadReadLimits {
    int32_t timeLimitMs = 0;     // no byte for this long fails the read
    int32_t headDeadlineMs = 0;  // the whole head must be in this long after the start
    size_t maxHeadBytes = 0;     // a longer head fails the read
    // Set when the server is going away: the reader gives up at once.
    const std::atomic<bool>* abandon = nullptr;
};

// The head as received: a 1024-byte buffer inside the object, and a heap buffer (growing in
// 4096-byte steps) only for heads that do not fit.
class RequestHead {
public:
    static constexpr size_t kInitialCapacity = 1024;
    static constexpr size_t kGrowth = 4096;

    // The head text: request line and header lines, NUL-terminated, without the blank line.
    char* Text() { return grown_ ? grown_.get() : local_; }
    // Bytes arrived after the blank line (a body sent at once, say).
    bool HasBytesAfterHead() const { return bytesAfterHead_; }

private:
    friend bool ReadRequestHead(CTcpSocket&, RequestHead&, const HeadReadLimits&);
    char* Buffer() { return Text(); }
    bool Grow(size_t received);

    char local_[kInitialCapacity];
    std::unique_ptr<char[]> grown_;
    size_t capacity_ = kInitialCapacity;
    bool bytesAfterHead_ = false;
};

// Whether the head announces a body (Content-Length other than 0, or Transfer-Encoding):
// the client may then still be sending when the answer is done.
bool HeadAnnouncesBody(std::string_view head);

// Where the head ends in what has been received so far: the offset at which its text ends
// (before the line end that precedes the blank line), or npos while it is incomplete.
// A blank line ends the head whether its line ends are CR LF or a bare LF. A first line of
// fewer than three tokens is a simple request, complete at the end of that line. The text
// counts up to its first NUL byte only.
size_t FindHeadEnd(std::string_view received);

// False when the head did not arrive whole within the limits, or the connection failed:
// the caller then answers nothing.
bool ReadRequestHead(CTcpSocket& socket, RequestHead& head, const HeadReadLimits& limits);

}  // namespace orvane
