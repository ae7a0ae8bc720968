/*
 * Tests the helpers that build an HTTP/1.0 response head in a std::string block. Each Append call
 * adds one CRLF-ended line to the block and writes UTF-16 values as single bytes. HeaderBytes
 * returns the block with the blank line that ends the head. OpenAnswerBlock and CloseAnswerBlock
 * put the fixed headers around any added ones, and SendHeaders writes the head through a
 * CTcpSocket. Table rows pin exact bytes for status codes, values, control characters, characters
 * past Latin-1 and date fields; the last two tests use a real loopback connection and a socket
 * that was never opened.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "server/ResponseHeaders.h"
#include "support/RawClient.h"

namespace orvane {
namespace {

using namespace std::string_literals;

// Month counts from 1 and dayOfWeek from 0 on Sunday, as the date rows show: month 12 prints Dec
// and dayOfWeek 1 prints Mon.
const HttpDate kExample{1994, 11, 0, 6, 8, 49, 37, 0};  // Sun, 06 Nov 1994 08:49:37

// Codes in the table get their reason phrase. Any other int, including 0, -1 and INT_MAX, gets
// only its decimal number, with no space after it.
TEST(ResponseHeaders, StatusLineComesFromTheTable) {
    const struct {
        int code;
        std::string line;
    } rows[] = {
        {200, "HTTP/1.0 200 OK\r\n"},
        {201, "HTTP/1.0 201 Created\r\n"},
        {202, "HTTP/1.0 202 Accepted\r\n"},
        {204, "HTTP/1.0 204 No Content\r\n"},
        {300, "HTTP/1.0 300 Multiple Choices\r\n"},
        {301, "HTTP/1.0 301 Moved Permanently\r\n"},
        {302, "HTTP/1.0 302 Moved Temporarily\r\n"},
        {304, "HTTP/1.0 304 Not Modified\r\n"},
        {400, "HTTP/1.0 400 Bad Request\r\n"},
        {401, "HTTP/1.0 401 Unauthorized\r\n"},
        {403, "HTTP/1.0 403 Forbidden\r\n"},
        {404, "HTTP/1.0 404 Not Found\r\n"},
        {500, "HTTP/1.0 500 Internal Server Error\r\n"},
        {501, "HTTP/1.0 501 Not Implemented\r\n"},
        {502, "HTTP/1.0 502 Bad Gateway\r\n"},
        {503, "HTTP/1.0 503 Service Unavailable\r\n"},
        {418, "HTTP/1.0 418\r\n"},
        {305, "HTTP/1.0 305\r\n"},
        {0, "HTTP/1.0 0\r\n"},
        {-1, "HTTP/1.0 -1\r\n"},
        {2147483647, "HTTP/1.0 2147483647\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        // The block starts with text of its own so the test shows the status line is added after
        // it rather than replacing it.
        std::string block = "before\r\n";
        AppendStatusLine(block, row.code);
        EXPECT_EQ(block, "before\r\n" + row.line);
    }
}

// One row names its case for SCOPED_TRACE, holds a call that appends to a block, and gives the
// single line that call must add.
struct AppenderRow {
    const char* name;
    std::function<void(std::string&)> append;
    std::string line;
};

// Each appender adds one line after the status line. The realm goes out unquoted even when it
// holds a space. 5000000000 needs more than 32 bits and must still print whole. An empty value
// still keeps the space after the colon.
TEST(ResponseHeaders, EachAppenderAddsOneLine) {
    const AppenderRow rows[] = {
        {"date", [](auto& b) { AppendDateHeader(b, kExample); },
         "Date: Sun, 06 Nov 1994 08:49:37 GMT\r\n"},
        {"server", [](auto& b) { AppendServerHeader(b, u"Orvane"); }, "Server: Orvane\r\n"},
        {"allow", [](auto& b) { AppendAllowHeader(b); }, "Allow: GET, HEAD, DELETE\r\n"},
        {"last modified", [](auto& b) { AppendLastModifiedHeader(b, kExample); },
         "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n"},
        {"realm without quotation marks", [](auto& b) { AppendAuthenticateHeader(b, u"Private"); },
         "WWW-Authenticate: Basic realm=Private\r\n"},
        {"realm with a space", [](auto& b) { AppendAuthenticateHeader(b, u"My Files"); },
         "WWW-Authenticate: Basic realm=My Files\r\n"},
        {"location", [](auto& b) { AppendLocationHeader(b, u"http://host/dir/"); },
         "Location: http://host/dir/\r\n"},
        {"content length 0", [](auto& b) { AppendContentLengthHeader(b, 0); },
         "Content-Length: 0\r\n"},
        {"content length 1234", [](auto& b) { AppendContentLengthHeader(b, 1234); },
         "Content-Length: 1234\r\n"},
        {"content length past 4 GiB", [](auto& b) { AppendContentLengthHeader(b, 5000000000); },
         "Content-Length: 5000000000\r\n"},
        {"content type", [](auto& b) { AppendContentTypeHeader(b, u"text/html"); },
         "Content-Type: text/html\r\n"},
        {"empty value", [](auto& b) { AppendServerHeader(b, u""); }, "Server: \r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string block = "HTTP/1.0 200 OK\r\n";
        row.append(block);
        EXPECT_EQ(block, "HTTP/1.0 200 OK\r\n" + row.line);
    }
}

// A value taken from a request must not be able to end its line and start another.
TEST(ResponseHeaders, ControlCharactersInValuesBecomeQuestionMarks) {
    // Every byte below 0x20 and 0x7F, tab included, turns into one '?', while space and '~' pass.
    // U+0080 and U+00E9 become the single bytes 0x80 and 0xE9, and U+20AC, past Latin-1, becomes
    // '?'. The nul row needs the s suffix: without it the literal would end at the \0 and the row
    // would test nothing.
    const AppenderRow rows[] = {
        {"location with crlf", [](auto& b) { AppendLocationHeader(b, u"/a\r\nSet-Cookie: x"); },
         "Location: /a??Set-Cookie: x\r\n"},
        {"realm with crlf", [](auto& b) { AppendAuthenticateHeader(b, u"r\r\nSet-Cookie: x"); },
         "WWW-Authenticate: Basic realm=r??Set-Cookie: x\r\n"},
        {"server with a bare lf", [](auto& b) { AppendServerHeader(b, u"a\nb"); },
         "Server: a?b\r\n"},
        {"content type with a bare cr", [](auto& b) { AppendContentTypeHeader(b, u"a\rb"); },
         "Content-Type: a?b\r\n"},
        {"nul", [](auto& b) { AppendLocationHeader(b, u"/a\0b"s); }, "Location: /a?b\r\n"},
        {"tab, escape and delete", [](auto& b) { AppendLocationHeader(b, u"\t\x1B\x7F"); },
         "Location: ???\r\n"},
        {"unit separator", [](auto& b) { AppendLocationHeader(b, u"\x1F "); }, "Location: ? \r\n"},
        {"printable ascii and beyond pass",
         [](auto& b) { AppendLocationHeader(b, u" ~\u0080\u00E9\u20AC"); },
         "Location:  ~\x80\xE9?\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The block starts empty, so an appender needs no status line before it.
        std::string block;
        row.append(block);
        EXPECT_EQ(block, row.line);
    }
}

// A line that does not fit grows the block: the text already there and the value both
// survive the move whole.
TEST(ResponseHeaders, AValueTakenFromTheBlockItselfIsCopiedWhole) {
    std::string block = "HTTP/1.0 301 Moved Permanently\r\n";
    block.shrink_to_fit();  // no room to spare, so the next line must move the text
    // "HTTP/1.0 " is 9 bytes, so [9, 30) is the 21 bytes "301 Moved Permanently", widened one char
    // at a time into the value.
    const std::u16string echoed(block.begin() + 9, block.begin() + 30);
    AppendLocationHeader(block, echoed);
    EXPECT_EQ(block, "HTTP/1.0 301 Moved Permanently\r\nLocation: 301 Moved Permanently\r\n");
}

// Each thread keeps the last text of each date header: a change in any field, and only in
// those, gives new text.
TEST(ResponseHeaders, DateLinesFollowEveryFieldOfTheDate) {
    // The result is a copy of kExample with one field changed, so each row differs from the first
    // in that field alone.
    auto with = [](auto change) {
        HttpDate date = kExample;
        change(date);
        return date;
    };
    // The order of the rows matters because the cached text lives on this thread. "same again"
    // hits an unchanged date, each later row changes one field, and "back to the first" returns to
    // an earlier date after others.
    const struct {
        const char* name;
        HttpDate date;
        std::string text;
    } rows[] = {
        {"first", kExample, "Sun, 06 Nov 1994 08:49:37 GMT"},
        {"same again", kExample, "Sun, 06 Nov 1994 08:49:37 GMT"},
        {"milliseconds are not written", with([](HttpDate& d) { d.milliseconds = 999; }),
         "Sun, 06 Nov 1994 08:49:37 GMT"},
        {"second", with([](HttpDate& d) { d.second = 38; }), "Sun, 06 Nov 1994 08:49:38 GMT"},
        {"minute", with([](HttpDate& d) { d.minute = 50; }), "Sun, 06 Nov 1994 08:50:37 GMT"},
        {"hour", with([](HttpDate& d) { d.hour = 9; }), "Sun, 06 Nov 1994 09:49:37 GMT"},
        {"day", with([](HttpDate& d) { d.day = 7; }), "Sun, 07 Nov 1994 08:49:37 GMT"},
        {"weekday", with([](HttpDate& d) { d.dayOfWeek = 1; }), "Mon, 06 Nov 1994 08:49:37 GMT"},
        {"month", with([](HttpDate& d) { d.month = 12; }), "Sun, 06 Dec 1994 08:49:37 GMT"},
        {"year", with([](HttpDate& d) { d.year = 1995; }), "Sun, 06 Nov 1995 08:49:37 GMT"},
        {"back to the first", kExample, "Sun, 06 Nov 1994 08:49:37 GMT"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string block;
        // Both headers get the same date on every row, so both per-thread caches are checked in
        // step.
        AppendDateHeader(block, row.date);
        AppendLastModifiedHeader(block, row.date);
        EXPECT_EQ(block, "Date: " + row.text + "\r\nLast-Modified: " + row.text + "\r\n");
    }
}

// "HTTP/1.0 200 OK\r\n" is 17 bytes, and the closing CRLF makes 19. An empty block gives the CRLF
// alone. A surrogate pair such as U+1F600 counts as one character and gives one '?'.
TEST(ResponseHeaders, HeaderBytesEndTheHeadInLatin1) {
    const struct {
        const char* name;
        std::function<void(std::string&)> append;
        std::string bytes;
    } rows[] = {
        {"status line only, 19 bytes", [](auto& b) { AppendStatusLine(b, 200); },
         "HTTP/1.0 200 OK\r\n\r\n"},
        {"latin-1 realm", [](auto& b) { AppendAuthenticateHeader(b, u"caf\u00E9"); },
         "WWW-Authenticate: Basic realm=caf\xE9\r\n\r\n"},
        {"characters past latin-1", [](auto& b) { AppendLocationHeader(b, u"/\u20AC\U0001F600x"); },
         "Location: /??x\r\n\r\n"},
        {"lone surrogates, one '?' each",
         [](auto& b) {
             // The literal is split because \x takes every hex digit that follows it: "\xD800b"
             // would read b as part of the escape. Each lone surrogate gives one '?'. In the next
             // row, the unpaired D800 gives one '?' and the pair after it, U+10000, gives another.
             AppendLocationHeader(b,
                                  u"a\xD800"
                                  u"b\xDC00"
                                  u"c\xD800"s);
         },
         "Location: a?b?c?\r\n\r\n"},
        {"a high surrogate before a pair",
         [](auto& b) { AppendLocationHeader(b, u"\xD800\xD800\xDC00x"s); },
         "Location: ??x\r\n\r\n"},
        {"injected line end and nul", [](auto& b) { AppendLocationHeader(b, u"/\r\n\0x"s); },
         "Location: /???x\r\n\r\n"},
        {"empty block", [](auto&) {}, "\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string block;
        row.append(block);
        EXPECT_EQ(HeaderBytes(block), row.bytes);
    }
}

TEST(ResponseHeaders, AnAnswerBlockOpensAndClosesInTheOneOrder) {
    // OpenAnswerBlock writes the status, Date, Server and Allow lines. CloseAnswerBlock adds
    // Content-Length, Content-Type and the blank line, so any header added between the two lands
    // in the middle.
    std::string block = OpenAnswerBlock(301, kExample, u"Orvane");
    AppendLocationHeader(block, u"/new");
    EXPECT_EQ(CloseAnswerBlock(block, 191, u"text/html"),
              "HTTP/1.0 301 Moved Permanently\r\n"
              "Date: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
              "Server: Orvane\r\n"
              "Allow: GET, HEAD, DELETE\r\n"
              "Location: /new\r\n"
              "Content-Length: 191\r\n"
              "Content-Type: text/html\r\n"
              "\r\n");
    // An unknown code and empty server and type strings still give every fixed line, each with an
    // empty value.
    std::string bare = OpenAnswerBlock(418, kExample, u"");
    EXPECT_EQ(CloseAnswerBlock(bare, 0, u""),
              "HTTP/1.0 418\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\nServer: \r\n"
              "Allow: GET, HEAD, DELETE\r\nContent-Length: 0\r\nContent-Type: \r\n\r\n");
}

// A connected pair on loopback: the server side as a CTcpSocket, the client reading raw.
class LoopbackPair {
  public:
    // The port is left zero, so the listener takes an ephemeral loopback port. The client connects
    // before Accept so that a pending connection is there for Accept to take. The accepted handle
    // then becomes the server side. Any failed step returns false.
    bool Open() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (!listener.Create() || !listener.Bind(address) || !listener.Listen()) return false;
        client = std::make_unique<test::RawClient>(listener.LocalPort());
        int handle = -1;
        sockaddr_in peer{};
        if (!client->Connected() || !listener.Accept(handle, peer)) return false;
        server.Attach(handle);
        return true;
    }

    CTcpSocket listener;
    CTcpSocket server;
    std::unique_ptr<test::RawClient> client;
};

TEST(ResponseHeaders, SendHeadersSendsTheWholeHead) {
    LoopbackPair pair;
    ASSERT_TRUE(pair.Open());
    std::string block;
    AppendStatusLine(block, 404);
    AppendDateHeader(block, kExample);
    AppendServerHeader(block, u"Orvane");
    AppendAllowHeader(block);
    AppendLocationHeader(block, u"/x\r\nSet-Cookie: y");
    // 4294967296 is 2^32, one past the largest 32-bit unsigned value.
    AppendContentLengthHeader(block, 4294967296);
    AppendContentTypeHeader(block, u"text/html");

    EXPECT_TRUE(SendHeaders(block, pair.server));
    // Closing the server side ends the stream, so ReadAll can return.
    pair.server.Close();
    EXPECT_EQ(pair.client->ReadAll(),
              "HTTP/1.0 404 Not Found\r\n"
              "Date: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
              "Server: Orvane\r\n"
              "Allow: GET, HEAD, DELETE\r\n"
              "Location: /x??Set-Cookie: y\r\n"
              "Content-Length: 4294967296\r\n"
              "Content-Type: text/html\r\n"
              "\r\n");
}

TEST(ResponseHeaders, SendHeadersReportsAFailedSend) {
    // This socket was never created or attached, so the send has nowhere to go and SendHeaders
    // must return false.
    CTcpSocket closed;
    std::string block;
    AppendStatusLine(block, 200);
    EXPECT_FALSE(SendHeaders(block, closed));
}

}  // namespace
}  // namespace orvane
