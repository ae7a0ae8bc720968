#include "server/AccessLog.h"

#include <algorithm>
#include <cstdint>

#include "platform/CodePage.h"

namespace orvane {

namespace {

// A request line has no length limit of its own; the log line stays within 999 characters.
constexpr size_t kMaxLineLength = 999;
constexpr std::u16string_view kLineEnd = u"\"\r\n";

// Ten numbers of at most 20 characters each, and the text between them.
using PrefixBuffer = char16_t[256];

// Written in place, rather than through a scratch buffer and a copy: most of the line's ten
// numbers have one or two digits. Longer ones are counted first, then written from the last.
// The fields are ints with at most 1900 added, so the magnitude always fits 32 bits.
char16_t* PutNumber(char16_t* out, long long number) {
    if (number < 0) *out++ = u'-';
    uint32_t magnitude = static_cast<uint32_t>(number < 0 ? -number : number);
    if (magnitude < 10) {
        *out = static_cast<char16_t>(u'0' + magnitude);
        return out + 1;
    }
    if (magnitude < 100) {
        out[0] = static_cast<char16_t>(u'0' + magnitude / 10);
        out[1] = static_cast<char16_t>(u'0' + magnitude % 10);
        return out + 2;
    }
    size_t digits = 1;
    for (uint32_t rest = magnitude; rest >= 10; rest /= 10) ++digits;
    char16_t* const end = out + digits;
    for (char16_t* at = end; at != out; magnitude /= 10)
        *--at = static_cast<char16_t>(u'0' + magnitude % 10);
    return end;
}

// "[192.168.0.7 - 2001/6/29@9:5:3] \"", written without a format string and straight in
// UTF-16: every request comes through here, and snprintf took most of the line's cost.
std::u16string_view Prefix(const sockaddr_in& peer, const std::tm& localTime, PrefixBuffer& text) {
    // s_addr is in network order: its first byte in memory is the first octet.
    const auto* octets = reinterpret_cast<const unsigned char*>(&peer.sin_addr.s_addr);
    char16_t* out = text;
    *out++ = u'[';
    out = PutNumber(out, octets[0]);
    *out++ = u'.';
    out = PutNumber(out, octets[1]);
    *out++ = u'.';
    out = PutNumber(out, octets[2]);
    *out++ = u'.';
    out = PutNumber(out, octets[3]);
    *out++ = u' ';
    *out++ = u'-';
    *out++ = u' ';
    // long long: the caller's fields are plain ints, and adding 1900 must not overflow.
    out = PutNumber(out, localTime.tm_year + 1900LL);
    *out++ = u'/';
    out = PutNumber(out, localTime.tm_mon + 1LL);
    *out++ = u'/';
    out = PutNumber(out, localTime.tm_mday);
    *out++ = u'@';
    out = PutNumber(out, localTime.tm_hour);
    *out++ = u':';
    out = PutNumber(out, localTime.tm_min);
    *out++ = u':';
    out = PutNumber(out, localTime.tm_sec);
    *out++ = u']';
    *out++ = u' ';
    *out++ = u'"';
    return std::u16string_view(text, static_cast<size_t>(out - text));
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
    PrefixBuffer prefixText;
    const std::u16string_view prefix = Prefix(peer, localTime, prefixText);
    const size_t fixed = prefix.size() + kLineEnd.size();
    const size_t room = fixed < kMaxLineLength ? kMaxLineLength - fixed : 0;
    // A name sent as UTF-8 is shown as the client meant it, by the rule path mapping uses.
    // An ASCII line, nearly every one, reads the same either way and is not copied.
    std::u16string decoded;
    std::u16string_view shown = requestLine;
    if (!IsAscii(requestLine)) shown = decoded = ReadAsUtf8IfStrict(requestLine);
    shown = FittingPart(shown, room);

    std::u16string line(prefix.size() + shown.size() + kLineEnd.size(), u'\0');
    auto out = std::copy(prefix.begin(), prefix.end(), line.begin());
    out = std::transform(shown.begin(), shown.end(), out, Printable);
    for (char16_t c : kLineEnd) *out++ = c;
    return line;
}

}  // namespace orvane
