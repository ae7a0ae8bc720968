#include "server/RequestReader.h"

#include <sched.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <thread>

#include "platform/Clock.h"

namespace orvane {

namespace {

constexpr int32_t kPollSliceMs = 250;

bool FirstLineIsSimpleRequest(std::string_view line) {
    int tokens = 0;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i == line.size()) break;
        ++tokens;
        while (i < line.size() && line[i] != ' ') ++i;
    }
    return tokens < 3;
}

size_t TrimLineEnd(std::string_view text, size_t newline) {
    return newline > 0 && text[newline - 1] == '\r' ? newline - 1 : newline;
}

// Bytes received beyond the head's text (which ends at `end`) and the line ends after it.
bool BytesAfterHead(std::string_view received, size_t end) {
    std::string_view rest = received.substr(end);
    for (std::string_view lineEnds : {"\r\n\r\n", "\r\n\n", "\n\r\n", "\n\n", "\r\n", "\n"}) {
        if (rest.starts_with(lineEnds)) return rest.size() > lineEnds.size();
    }
    return !rest.empty();
}

// Yields the processor a few times, for at most about 50 us, until bytes are waiting.
void AwaitFirstBytes(const CTcpSocket& socket) {
    constexpr auto kLimit = std::chrono::microseconds(50);
    const auto start = std::chrono::steady_clock::now();
    do {
        sched_yield();
        if (socket.HasInput()) return;
    } while (std::chrono::steady_clock::now() - start < kLimit);
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(text[i]) != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool HeadAnnouncesBody(std::string_view head) {
    for (size_t start = head.find('\n'); start != std::string_view::npos; start = head.find('\n', start)) {
        std::string_view line = head.substr(++start);
        line = line.substr(0, line.find('\n'));
        if (StartsWithIgnoringCase(line, "transfer-encoding:")) return true;
        if (StartsWithIgnoringCase(line, "content-length:")) {
            // Anything but a plain zero may announce a body.
            if (line.substr(15).find_first_not_of("0 \t\r") != std::string_view::npos) return true;
        }
    }
    return false;
}

size_t FindHeadEnd(std::string_view received) {
    received = received.substr(0, received.find('\0'));
    size_t firstNewline = received.find('\n');
    if (firstNewline == std::string_view::npos) return std::string_view::npos;
    size_t firstLineEnd = TrimLineEnd(received, firstNewline);
    if (FirstLineIsSimpleRequest(received.substr(0, firstLineEnd))) return firstLineEnd;

    for (size_t newline = firstNewline; newline != std::string_view::npos;
         newline = received.find('\n', newline + 1)) {
        std::string_view rest = received.substr(newline + 1);
        if (rest.starts_with("\n") || rest.starts_with("\r\n")) return TrimLineEnd(received, newline);
    }
    return std::string_view::npos;
}

bool RequestHead::Grow(size_t received) {
    size_t capacity = capacity_ + kGrowth;
    std::unique_ptr<char[]> bigger(new (std::nothrow) char[capacity]);
    if (!bigger) return false;
    std::memcpy(bigger.get(), Buffer(), received + 1);
    grown_ = std::move(bigger);
    capacity_ = capacity;
    return true;
}

bool ReadRequestHead(CTcpSocket& socket, RequestHead& head, const HeadReadLimits& limits) {
    // The blank line after a head of the largest size may take up to four more bytes.
    const size_t readLimit = limits.maxHeadBytes + 4;
    const uint32_t started = TickCountMs();
    uint32_t lastActivity = started;
    bool peerClosed = false;
    bool spun = false;
    size_t received = 0;
    head.Buffer()[0] = '\0';

    for (;;) {
        if (limits.abandon && limits.abandon->load(std::memory_order_relaxed)) return false;
        uint32_t now = TickCountMs();
        if (now - lastActivity > static_cast<uint32_t>(limits.timeLimitMs)) return false;
        if (now - started > static_cast<uint32_t>(limits.headDeadlineMs)) return false;

        if (peerClosed) {
            // The client half-closed: its socket stays readable for ever, so polling would
            // spin. Wait out the limit quietly instead.
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollSliceMs));
            continue;
        }

        size_t room = std::min(head.capacity_ - received - 1, readLimit - received);
        int32_t count = socket.ReceiveNow(head.Buffer() + received, static_cast<int32_t>(room));
        if (count == -1) return false;
        if (count == CTcpSocket::kNothingYet) {
            if (received == 0 && !spun) {
                // A connection is often accepted a few microseconds before its request
                // arrives: giving way briefly is cheaper than sleeping and being woken.
                spun = true;
                AwaitFirstBytes(socket);
                continue;
            }
            bool readable = false;
            if (!socket.WaitReadable(readable, kPollSliceMs)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            continue;
        }
        if (count == 0) {
            peerClosed = true;
            continue;
        }

        received += static_cast<size_t>(count);
        lastActivity = TickCountMs();
        head.Buffer()[received] = '\0';

        size_t end = FindHeadEnd(std::string_view(head.Buffer(), received));
        if (end != std::string_view::npos) {
            if (end > limits.maxHeadBytes) return false;
            head.bytesAfterHead_ = BytesAfterHead(std::string_view(head.Buffer(), received), end);
            head.Buffer()[end] = '\0';
            return true;
        }
        if (received >= readLimit) return false;
        if (received + 1 == head.capacity_ && !head.Grow(received)) return false;
    }
}

}  // namespace orvane
