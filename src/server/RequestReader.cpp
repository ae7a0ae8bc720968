#include "server/RequestReader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>

#include "platform/Clock.h"

namespace orvane {

namespace {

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

// What the scan for the head's end stops at: a line end, or a byte no head may hold
// (whatever sent one is not speaking HTTP, or is up to no good). One look-up per byte.
enum HeadByte : unsigned char { kPlain, kNewline, kForbidden };
constexpr std::array<HeadByte, 256> kHeadBytes = [] {
    std::array<HeadByte, 256> kinds{};
    for (size_t byte = 0; byte < 0x20; ++byte) kinds[byte] = kForbidden;
    kinds['\t'] = kPlain;
    kinds['\r'] = kPlain;
    kinds['\n'] = kNewline;
    kinds[0x7F] = kForbidden;
    return kinds;
}();

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(text[i]) != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool HeadAnnouncesBody(std::string_view head) {
    // One search per line: where a line ends, the next begins.
    for (size_t start = head.find('\n'); start != std::string_view::npos;) {
        const size_t end = head.find('\n', ++start);
        std::string_view line =
            head.substr(start, end == std::string_view::npos ? end : end - start);
        start = end;
        if (StartsWithIgnoringCase(line, "transfer-encoding:")) return true;
        if (StartsWithIgnoringCase(line, "content-length:")) {
            // Anything but a plain zero may announce a body.
            if (line.substr(15).find_first_not_of("0 \t\r") != std::string_view::npos) return true;
        }
    }
    return false;
}

HeadEnd FindHeadEnd(std::string_view received, HeadSearch& search) {
    // Line ends that arrived split between two receives are looked at again.
    size_t i = search.searched > 2 ? search.searched - 2 : 0;
    search.searched = received.size();
    for (; i < received.size(); ++i) {
        const HeadByte kind = kHeadBytes[static_cast<unsigned char>(received[i])];
        if (kind == kPlain) continue;
        if (kind == kForbidden) return {i, true};
        if (search.firstNewline == std::string_view::npos) {
            search.firstNewline = i;
            size_t firstLineEnd = TrimLineEnd(received, i);
            if (FirstLineIsSimpleRequest(received.substr(0, firstLineEnd))) {
                return {firstLineEnd, false};
            }
        }
        std::string_view rest = received.substr(i + 1);
        if (rest.starts_with("\n") || rest.starts_with("\r\n")) {
            return {TrimLineEnd(received, i), false};
        }
    }
    return {};
}

HeadEnd FindHeadEnd(std::string_view received) {
    HeadSearch search;
    return FindHeadEnd(received, search);
}

bool RequestHead::Grow(size_t received) {
    size_t newCapacity = capacity + kGrowth;
    std::unique_ptr<char[]> bigger(new (std::nothrow) char[newCapacity]);
    if (!bigger) return false;
    std::memcpy(bigger.get(), Buffer(), received + 1);
    grown = std::move(bigger);
    capacity = newCapacity;
    return true;
}

HeadOutcome ReadRequestHead(CTcpSocket& socket, RequestHead& head, const HeadReadLimits& limits) {
    // The blank line after a head of the largest size may take up to four more bytes.
    const size_t readLimit = limits.maxHeadBytes + 4;
    uint32_t started = TickCountMs() - static_cast<uint32_t>(limits.silentForMs);
    uint32_t lastActivity = started;
    bool firstLook = true;
    size_t received = 0;
    HeadSearch search;
    head.Buffer()[0] = '\0';

    // Cut at the cap: the text is parsed for the answer's form and the log.
    auto tooLong = [&] {
        head.Buffer()[limits.maxHeadBytes] = '\0';
        head.bytesAfterHead = true;
        return HeadOutcome::malformed;
    };

    // Milliseconds until the first limit has passed (not just been reached); 0 or less once
    // it has. Waits last that long: a server going away shuts the socket down, which ends
    // them early.
    auto timeLeft = [&] {
        uint32_t now = TickCountMs();
        int64_t inactivity = int64_t{limits.timeLimitMs} - (now - lastActivity);
        int64_t deadline = int64_t{limits.headDeadlineMs} - (now - started);
        int64_t left = std::min(inactivity, deadline) + 1;
        return static_cast<int32_t>(std::min<int64_t>(left, INT32_MAX));
    };

    for (;;) {
        if (limits.abandon && limits.abandon->load(std::memory_order_relaxed)) {
            return HeadOutcome::failed;
        }
        if (timeLeft() <= 0) return HeadOutcome::failed;

        size_t room = std::min(head.capacity - received - 1, readLimit - received);
        int32_t count = socket.ReceiveNow(head.Buffer() + received, static_cast<int32_t>(room));
        if (count == -1) return HeadOutcome::failed;
        if (count == CTcpSocket::kNothingYet) {
            if (firstLook && limits.returnIfSilent) return HeadOutcome::silent;
            firstLook = false;
            bool readable = false;
            if (!socket.WaitReadable(readable, timeLeft())) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            continue;
        }
        firstLook = false;
        // The client has closed its sending side before its head was whole: no byte can
        // complete it, so holding the thread to the limit would only waste it.
        if (count == 0) return HeadOutcome::failed;

        received += static_cast<size_t>(count);
        lastActivity = TickCountMs();
        head.Buffer()[received] = '\0';

        HeadEnd end = FindHeadEnd(std::string_view(head.Buffer(), received), search);
        if (end.at != std::string_view::npos) {
            if (end.at > limits.maxHeadBytes) return tooLong();
            // After a malformed head the client may well go on sending.
            head.bytesAfterHead =
                end.malformed || BytesAfterHead(std::string_view(head.Buffer(), received), end.at);
            head.Buffer()[end.at] = '\0';
            return end.malformed ? HeadOutcome::malformed : HeadOutcome::complete;
        }
        if (received >= readLimit) return tooLong();
        if (received + 1 == head.capacity && !head.Grow(received)) return HeadOutcome::failed;
    }
}

}  // namespace orvane
