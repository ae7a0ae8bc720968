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
    size_t maxHeadBytes = 0;     // a longer head is malformed
    // How long the connection went without a byte before this read: its limits began that
    // much earlier.
    int32_t silentForMs = 0;
    // When the first look finds no byte, return `silent` at once instead of waiting.
    bool returnIfSilent = false;
    // Set when the server is going away: the reader gives up at once.
    const std::atomic<bool>* abandon = nullptr;
};

enum class HeadOutcome {
    complete,
    // Answered 400 and not read further: a byte no head may hold, or longer than the cap
    // (the text is then cut at the cap). The client may still be sending.
    malformed,
    // Did not arrive whole within the limits, the client closed its sending side before it
    // was whole, or the connection failed: nothing is answered.
    failed,
    // No byte had arrived yet, and the limits asked to return then: nothing was read.
    silent,
};

// The head as received: a 1024-byte buffer inside the object, and a heap buffer (growing in
// 4096-byte steps) only for heads that do not fit.
class RequestHead {
  public:
    static constexpr size_t kInitialCapacity = 1024;
    static constexpr size_t kGrowth = 4096;

    // The head text: request line and header lines, NUL-terminated, without the blank line.
    char* Text() { return grown ? grown.get() : local; }
    // Bytes arrived after the head (a body sent at once, say), or may be on their way.
    bool HasBytesAfterHead() const { return bytesAfterHead; }

  private:
    friend HeadOutcome ReadRequestHead(CTcpSocket&, RequestHead&, const HeadReadLimits&);
    char* Buffer() { return Text(); }
    bool Grow(size_t received);

    char local[kInitialCapacity];
    std::unique_ptr<char[]> grown;
    size_t capacity = kInitialCapacity;
    bool bytesAfterHead = false;
};

// Whether the head announces a body (Content-Length other than 0, or Transfer-Encoding):
// the client may then still be sending when the answer is done.
bool HeadAnnouncesBody(std::string_view head);

// Where the head ends in what has been received so far. A blank line ends it whether its line
// ends are CR LF or a bare LF; a first line of fewer than three tokens is a simple request,
// complete at the end of that line. A NUL or another control character than CR, LF and TAB
// can be part of no head: the head is complete at once, ending before that byte, and
// malformed.
struct HeadEnd {
    size_t at = std::string_view::npos;  // where the head's text ends; npos while incomplete
    bool malformed = false;
};

// Where the search stopped, so that it resumes there after the next receive instead of
// searching the whole head again: a head sent in small pieces would cost the square of its
// length.
struct HeadSearch {
    size_t searched = 0;
    size_t firstNewline = std::string_view::npos;
};

// `received` extends what the previous call with the same `search` was given.
HeadEnd FindHeadEnd(std::string_view received, HeadSearch& search);
HeadEnd FindHeadEnd(std::string_view received);

HeadOutcome ReadRequestHead(CTcpSocket& socket, RequestHead& head, const HeadReadLimits& limits);

}  // namespace orvane
