/*
 * Checks FormatAccessLine, which turns a peer address, a broken-down local time and a request line
 * into one access-log line: [address - year/month/day@hour:minute:second] "request line" followed
 * by CR LF. Tables of rows drive each test. They cover plain formatting, control characters
 * replaced by question marks, strictly valid UTF-8 (carried one byte per character) shown decoded,
 * long request lines cut so the whole line stays within 999 characters, and time fields far
 * outside their usual ranges.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "server/AccessLog.h"

namespace orvane {
namespace {

using namespace std::string_literals;

// Builds an IPv4 peer. The port is arbitrary and appears in none of the expected lines.
sockaddr_in Peer(const char* dotted) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(54321);
    inet_pton(AF_INET, dotted, &peer.sin_addr);
    return peer;
}

// Fills only the fields the line shows, with the offsets std::tm uses. LocalTime(2001, 6, 29, ...)
// stores tm_year 101 and tm_mon 5, and the line must show them back as 2001/6/29.
std::tm LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

const std::tm kJune29 = LocalTime(2001, 6, 29, 9, 5, 3);
const std::u16string kJune29Prefix = u"[192.168.0.7 - 2001/6/29@9:5:3] \"";

TEST(AccessLog, LineShowsAddressLocalTimeAndRequestLine) {
    // Each row pairs its inputs with the whole expected line. Numbers have no leading zeros, and
    // out-of-range values such as year 999 or second 99 print as given. Quotation marks and
    // characters past ASCII in the request line pass unchanged.
    const struct {
        const char* name;
        const char* peer;
        std::tm time;
        std::u16string requestLine;
        std::u16string line;
    } rows[] = {
        {"no leading zeros", "192.168.0.7", kJune29, u"GET / HTTP/1.0",
         u"[192.168.0.7 - 2001/6/29@9:5:3] \"GET / HTTP/1.0\"\r\n"},
        {"midnight on new year", "10.0.0.1", LocalTime(2024, 1, 1, 0, 0, 0), u"GET /",
         u"[10.0.0.1 - 2024/1/1@0:0:0] \"GET /\"\r\n"},
        {"widest numbers", "255.255.255.255", LocalTime(2099, 12, 31, 23, 59, 59), u"x",
         u"[255.255.255.255 - 2099/12/31@23:59:59] \"x\"\r\n"},
        {"each width's edges", "9.10.99.100", LocalTime(999, 10, 9, 19, 20, 99), u"x",
         u"[9.10.99.100 - 999/10/9@19:20:99] \"x\"\r\n"},
        {"first octet first", "1.2.3.4", kJune29, u"x", u"[1.2.3.4 - 2001/6/29@9:5:3] \"x\"\r\n"},
        {"empty request line", "0.0.0.0", kJune29, u"", u"[0.0.0.0 - 2001/6/29@9:5:3] \"\"\r\n"},
        {"unparsable line as received", "127.0.0.1", kJune29, u"BREW /pot HTCPCP/1.0",
         u"[127.0.0.1 - 2001/6/29@9:5:3] \"BREW /pot HTCPCP/1.0\"\r\n"},
        {"quotation marks are not escaped", "127.0.0.1", kJune29, u"GET /\"a\"",
         u"[127.0.0.1 - 2001/6/29@9:5:3] \"GET /\"a\"\"\r\n"},
        {"characters past ascii pass", "127.0.0.1", kJune29, u"GET /caf\u00E9\u4E2D\U0001F600",
         u"[127.0.0.1 - 2001/6/29@9:5:3] \"GET /caf\u00E9\u4E2D\U0001F600\"\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // SCOPED_TRACE names the failing row, since all rows share this one assertion.
        EXPECT_EQ(FormatAccessLine(Peer(row.peer), row.time, row.requestLine), row.line);
    }
}

// A request must not be able to forge a log line or send escape sequences to a terminal.
TEST(AccessLog, ControlCharactersOfTheRequestLineBecomeQuestionMarks) {
    // C0 controls, DEL and the C1 range 0x80 to 0x9F become one question mark each, also when C1
    // arrives as the UTF-8 pairs C2 9B or C2 85. From 0xA0 up, characters stay. CR LF turns into
    // two question marks, so a forged line stays inside one quoted field. The NUL row needs the s
    // suffix so the string keeps its leading NUL.
    const struct {
        const char* name;
        std::u16string requestLine;
        std::u16string shown;
    } rows[] = {
        {"forged line", u"GET /\r\n[6.6.6.6 - 2001/6/29@9:5:3] \"GET /evil",
         u"GET /??[6.6.6.6 - 2001/6/29@9:5:3] \"GET /evil"},
        {"lone cr", u"GET /\ra HTTP/1.0", u"GET /?a HTTP/1.0"},
        {"terminal escape", u"GET /\x1B[2J", u"GET /?[2J"},
        {"nul, tab, unit separator and delete", u"\0\t\x1F\x7F"s, u"????"},
        {"space and tilde pass", u" ~", u" ~"},
        {"C1 controls: CSI and NEL",
         u"GET /\x9B"
         u"31mX\x85Y HTTP/1.0",
         u"GET /?31mX?Y HTTP/1.0"},
        {"C1 range ends", u"\x80\x9F\xA0\xFF", u"??\xA0\xFF"},
        {"C1 controls sent as UTF-8",
         u"GET /\xC2\x9B"
         u"31m\xC2\x85 HTTP/1.0",
         u"GET /?31m? HTTP/1.0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FormatAccessLine(Peer("192.168.0.7"), kJune29, row.requestLine),
                  kJune29Prefix + row.shown + u"\"\r\n");
    }
}

// Request-line characters are the wire's bytes; strictly valid UTF-8 is shown decoded.
TEST(AccessLog, RequestLineInStrictUtf8IsShownDecoded) {
    // Each input character holds one received byte. Only a shortest-form UTF-8 sequence for a
    // non-surrogate code point is decoded; any other sequence keeps its bytes as characters. In
    // the surrogate row, the undecoded byte 0x80 then falls in the C1 range and becomes a question
    // mark.
    const struct {
        const char* name;
        std::u16string requestLine;
        std::u16string shown;
    } rows[] = {
        {"two-byte name", u"GET /caf\xC3\xA9.txt HTTP/1.0", u"GET /caf\u00E9.txt HTTP/1.0"},
        {"four-byte name", u"GET /\xF0\x9F\x98\x80 HTTP/1.0", u"GET /\U0001F600 HTTP/1.0"},
        {"Latin-1 byte stays", u"GET /caf\xE9.txt HTTP/1.0", u"GET /caf\xE9.txt HTTP/1.0"},
        {"overlong form stays", u"GET /\xC0\xAE HTTP/1.0", u"GET /\xC0\xAE HTTP/1.0"},
        {"truncated sequence stays", u"GET /\xC3 HTTP/1.0", u"GET /\xC3 HTTP/1.0"},
        {"encoded surrogate stays, its C1 byte hidden", u"GET /\xED\xA0\x80 HTTP/1.0",
         u"GET /\xED\xA0? HTTP/1.0"},
        {"ASCII unchanged", u"GET /a.txt HTTP/1.0", u"GET /a.txt HTTP/1.0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FormatAccessLine(Peer("192.168.0.7"), kJune29, row.requestLine),
                  kJune29Prefix + row.shown + u"\"\r\n");
    }
}

TEST(AccessLog, LongRequestLineIsCutToFit) {
    // room counts the request-line characters that still fit: 999 minus the line formatted with an
    // empty request line. Here that is 33 for the prefix plus 3 for the closing quote and CR LF,
    // so room is 999 - 36 = 963.
    const size_t room = 999 - FormatAccessLine(Peer("192.168.0.7"), kJune29, u"").size();
    // One character taking two UTF-16 units. The cut never keeps half of a pair.
    const std::u16string pair = u"\U0001F600";
    // With room - 1 a's, the pair spans positions room - 1 and room, so its second unit falls past
    // the cut and both units go. With room - 2 a's, the pair ends exactly at the cut and stays.
    // Replacement is one-for-one, so replaced controls still count toward room.
    const struct {
        const char* name;
        std::u16string requestLine;
        std::u16string shown;
    } rows[] = {
        {"exactly fits", std::u16string(room, u'a'), std::u16string(room, u'a')},
        {"one too long", std::u16string(room + 1, u'a'), std::u16string(room, u'a')},
        {"100,000 characters", std::u16string(100000, u'b'), std::u16string(room, u'b')},
        {"pair straddling the cut is dropped whole",
         std::u16string(room - 1, u'a') + pair + u"tail", std::u16string(room - 1, u'a')},
        {"pair ending at the cut is kept", std::u16string(room - 2, u'a') + pair + u"tail",
         std::u16string(room - 2, u'a') + pair},
        {"control characters still replaced when cut", u"\r\n" + std::u16string(100000, u'c'),
         u"??" + std::u16string(room - 2, u'c')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::u16string line = FormatAccessLine(Peer("192.168.0.7"), kJune29, row.requestLine);
        EXPECT_LE(line.size(), 999u);
        EXPECT_EQ(line, kJune29Prefix + row.shown + u"\"\r\n");
    }
}

// Fields at int limits must neither overflow nor widen the line past 999. tm_year 2147483647 shows
// as 2147485547 (plus 1900), and tm_mon shows as 2147483648 (plus one). The negative day and hour
// print with their signs.
TEST(AccessLog, OutlandishTimeFieldsStillFit) {
    std::tm time{};
    time.tm_year = 2147483647;
    time.tm_mon = 2147483647;
    time.tm_mday = -2147483647 - 1;
    time.tm_hour = -1;
    std::u16string line =
        FormatAccessLine(Peer("255.255.255.255"), time, std::u16string(5000, u'z'));
    EXPECT_LE(line.size(), 999u);
    EXPECT_TRUE(
        line.starts_with(u"[255.255.255.255 - 2147485547/2147483648/-2147483648@-1:0:0] \"zzz"));
    // However much is cut, the closing quote and CR LF remain.
    EXPECT_TRUE(line.ends_with(u"z\"\r\n"));
}

}  // namespace
}  // namespace orvane
