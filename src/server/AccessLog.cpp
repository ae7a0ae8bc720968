#include "server/AccessLog.h"

#include <cstdio>

#include "platform/CodePage.h"

namespace orvane {

namespace {

// A request line has no length limit of its own; the log line stays within 999 characters.
constexpr size_t kMaxLineLength = 999;
constexpr std::u16string_view kLineEnd = u"\"\r\n";

std::u16string Prefix(const sockaddr_in& peer, const std::tm& localTime) {
    // s_addr is in network order: its first byte in memory is the first octet.
    const auto* octets = reinterpret_cast<const unsigned char*>(&peer.sin_addr.s_addr);
    // long long: the caller's fields are plain ints, and adding 1900 must not overflow.
    char text[160];
    std::snprintf(text, sizeof text, "[%d.%d.%d.%d - %lld/%lld/%d@%d:%d:%d] \"", octets[0],
                  octets[1], octets[2], octets[3], localTime.tm_year + 1900LL,
                  localTime.tm_mon + 1LL, localTime.tm_mday, localTime.tm_hour, localTime.tm_min,
                  localTime.tm_sec);
    return AnsiToWide(text);
}

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c < 0xDC00;
}

// The longest start of `text` that fits in `room` without splitting a surrogate pair.
std::u16string_view FittingPart(std::u16string_view text, size_t room) {
    if (text.size() <= room) return text;
    std::u16string_view kept = text.substr(0, room);
    if (!kept.empty() && IsHighSurrogate(kept.back())) kept.remove_suffix(1);
    return kept;
}

// A request could otherwise forge log lines or send escape sequences to a terminal: the C1
// controls include a one-character CSI and NEL.
char16_t Printable(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) ? u'?' : c;
}

}  // namespace

std::u16string FormatAccessLine(const sockaddr_in& peer, const std::tm& localTime,
                                std::u16string_view requestLine) {
    std::u16string line = Prefix(peer, localTime);
    size_t fixed = line.size() + kLineEnd.size();
    size_t room = fixed < kMaxLineLength ? kMaxLineLength - fixed : 0;
    // A name sent as UTF-8 is shown as the client meant it, by the rule path mapping uses.
    std::u16string shown = ReadAsUtf8IfStrict(requestLine);
    for (char16_t c : FittingPart(shown, room)) line += Printable(c);
    line += kLineEnd;
    return line;
}

}  // namespace orvane
