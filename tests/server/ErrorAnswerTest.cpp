// Answers that are not files, byte for byte over a real socket: 400, 404 and 501 to HTTP/1.0
// and simple requests, with CR LF and bare LF line ends, and one access line per answer.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "ServerFixture.h"
#include "support/AnswerText.h"

namespace orvane::test {
namespace {

// With bareLf false, returns the text unchanged. With bareLf true, drops each CR that directly
// precedes an LF, so "GET /\r\n\r\n" becomes "GET /\n\n". A lone CR stays.
std::string LineEnds(std::string text, bool bareLf) {
    if (!bareLf) return text;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

struct Case {
    const char* name;
    const char* request;  // with CR LF line ends
    std::string expected;
    // The request line the access line must quote, without its line end.
    const char* loggedLine;
};

class ErrorAnswerTest : public ServerFixture {};

TEST_F(ErrorAnswerTest, AnswersAreExactBytesWithOneAccessLineEach) {
    const std::string page400 = PageBytes("400.html");
    const std::string page404 = PageBytes("404.html");
    const std::string page501 = PageBytes("501.html");
    // Pinned sizes keep the Content-Length values in the expected heads in step with the page
    // files.
    ASSERT_EQ(page400.size(), 312u);
    ASSERT_EQ(page404.size(), 365u);
    ASSERT_EQ(page501.size(), 226u);

    // A request line without a version is a simple request, so its answer is the page alone, with
    // no status line or headers. A request that fails to parse is logged exactly as received, even
    // an empty first line.
    const Case cases[] = {
        {"POST with a version gets 501 with headers", "POST / HTTP/1.0\r\n\r\n",
         PageHead("HTTP/1.0 501 Not Implemented", 226) + page501, "POST / HTTP/1.0"},
        {"lower-case method is unknown: 501", "get / HTTP/1.0\r\nHost: x\r\n\r\n",
         PageHead("HTTP/1.0 501 Not Implemented", 226) + page501, "get / HTTP/1.0"},
        {"GET of a missing file: 404 with headers", "GET /missing.html HTTP/1.0\r\n\r\n",
         PageHead("HTTP/1.0 404 Not Found", 365) + page404, "GET /missing.html HTTP/1.0"},
        {"HEAD of a missing file still carries the page", "HEAD /missing.html HTTP/1.1\r\n\r\n",
         PageHead("HTTP/1.0 404 Not Found", 365) + page404, "HEAD /missing.html HTTP/1.1"},
        {"simple GET of a missing file: the page alone", "GET /missing.html\r\n", page404,
         "GET /missing.html"},
        {"simple POST does not parse: 400 page alone", "POST /x\r\n", page400, "POST /x"},
        {"version not HTTP/: 400 page alone", "GET / http/1.0\r\n\r\n", page400, "GET / http/1.0"},
        {"no minor version: 400 page alone", "GET / HTTP/1\r\n\r\n", page400, "GET / HTTP/1"},
        {"a lone method: 400 page alone", "FOO\r\n", page400, "FOO"},
        {"an empty first line: 400 page alone", "\r\n", page400, ""},
        {"a path without a slash maps to nothing: 404", "GET index.html HTTP/1.0\r\n\r\n",
         PageHead("HTTP/1.0 404 Not Found", 365) + page404, "GET index.html HTTP/1.0"},
        {"dot-dot is refused: 404", "GET /a/%2e%2e/b HTTP/1.0\r\n\r\n",
         PageHead("HTTP/1.0 404 Not Found", 365) + page404, "GET /a/%2e%2e/b HTTP/1.0"},
    };

    StartServer();
    // Every case runs with CR LF and again with bare LF, and both must give the same answer and
    // log line.
    for (bool bareLf : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (bareLf ? " (bare LF)" : " (CR LF)"));
            std::string logBefore = Log();
            std::string answer = Get(LineEnds(c.request, bareLf));
            EXPECT_EQ(WithoutDate(answer), c.expected);

            // Only what this request appended is matched. The regex must match all of it, so there
            // is exactly one access line, naming the loopback peer.
            std::string logged = Log().substr(logBefore.size());
            std::regex accessLine(
                "\\[127\\.0\\.0\\.1 - \\d+/\\d+/\\d+@\\d+:\\d+:\\d+\\] \"(.*)\"\r\n");
            std::smatch match;
            ASSERT_TRUE(std::regex_match(logged, match, accessLine)) << logged;
            EXPECT_EQ(match[1].str(), c.loggedLine);
        }
    }
}

TEST_F(ErrorAnswerTest, BytesAfterTheBlankLineAreIgnoredAndTheAnswerArrivesWhole) {
    StartServer();
    // A body sent at once: it is never read as part of the head, and the drain before the
    // close keeps the kernel from resetting the connection under the answer.
    std::string body(50000, 'x');
    RawClient client(Port());
    ASSERT_TRUE(client.Connected());
    client.Send("POST /form HTTP/1.0\r\nContent-Length: 50000\r\n\r\n");
    std::string answer;
    // The reader starts before the body is sent, so the answer can arrive while the client is
    // still writing 50000 bytes.
    std::thread reader([&] { answer = client.ReadAll(); });
    client.Send(body);
    reader.join();
    EXPECT_EQ(WithoutDate(answer),
              PageHead("HTTP/1.0 501 Not Implemented", 226) + PageBytes("501.html"));
}

}  // namespace
}  // namespace orvane::test
