// The request reader: where a head ends, and heads that arrive in pieces, too long, or never.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "ServerFixture.h"
#include "server/RequestReader.h"

namespace orvane::test {
namespace {

TEST(FindHeadEnd, FindsTheBlankLineOrTheEndOfASimpleRequest) {
    constexpr size_t kIncomplete = std::string_view::npos;
    struct Row {
        const char* name;
        std::string_view received;
        size_t end;
    };
    const Row rows[] = {
        {"CR LF blank line", "GET / HTTP/1.0\r\nA: b\r\n\r\n", 20},
        {"bare LF blank line", "GET / HTTP/1.0\nA: b\n\n", 19},
        {"mixed: LF then CR LF", "GET / HTTP/1.0\n\r\n", 14},
        {"bytes after the blank line", "GET / HTTP/1.0\r\n\r\nbody\r\n\r\n", 14},
        {"no blank line yet", "GET / HTTP/1.0\r\nA: b\r\n", kIncomplete},
        {"first line not ended", "GET / HTTP/1.0", kIncomplete},
        {"simple request ends with its line", "GET /x\r\n", 6},
        {"simple request, bare LF", "GET /x\n", 6},
        {"one token", "FOO\r\n", 3},
        {"empty first line", "\r\n", 0},
        {"simple request without its line end", "GET /x", kIncomplete},
        {"spaces do not make tokens", "GET    /x   \r\n", 12},
        {"a NUL hides what follows", std::string_view("GET / HTTP/1.0\r\n\0\r\n\r\n", 20), kIncomplete},
        {"CR alone is not a line end", "GET / HTTP/1.0\r\r\r\r", kIncomplete},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FindHeadEnd(row.received), row.end);
    }
}

class RequestReaderTest : public ServerFixture {
protected:
    // Sends `request` in pieces cut at `cuts`, pausing between them, and returns the answer.
    std::string SendInPieces(const std::string& request, std::vector<size_t> cuts, int pauseMs) {
        RawClient client(Port());
        size_t start = 0;
        cuts.push_back(request.size());
        for (size_t cut : cuts) {
            client.Send(std::string_view(request).substr(start, cut - start));
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            start = cut;
        }
        return client.ReadAll();
    }
};

TEST_F(RequestReaderTest, AHeadSplitAtEveryByteIsReadWhole) {
    StartServer();
    const std::string request = "POST /a HTTP/1.0\r\nX: y\r\n\r\n";
    const std::string whole = Get(request);
    ASSERT_TRUE(whole.starts_with("HTTP/1.0 501 Not Implemented\r\n")) << whole;
    for (size_t cut = 1; cut < request.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        std::string answer = SendInPieces(request, {cut}, 20);
        EXPECT_TRUE(answer.starts_with("HTTP/1.0 501 Not Implemented\r\n")) << answer;
        EXPECT_EQ(answer.size(), whole.size());
    }
}

TEST_F(RequestReaderTest, ALongHeadInSeveralPiecesIsReadAndServed) {
    StartServer();
    std::string request = "POST /a HTTP/1.0\r\n";
    while (request.size() < 3000) request += "X-Filler: " + std::string(60, 'f') + "\r\n";
    request += "\r\n";
    std::string answer = SendInPieces(request, {700, 1500, 2999}, 50);
    EXPECT_TRUE(answer.starts_with("HTTP/1.0 501 Not Implemented\r\n")) << answer.substr(0, 80);
}

TEST_F(RequestReaderTest, AHeadFillingTheFirstBufferExactlyIsRead) {
    StartServer();
    std::string request = "POST /a HTTP/1.0\r\nX: ";
    request += std::string(1023 - request.size() - 4, 'z') + "\r\n\r\n";
    ASSERT_EQ(request.size(), 1023u);
    EXPECT_TRUE(Get(request).starts_with("HTTP/1.0 501 Not Implemented\r\n"));
}

TEST_F(RequestReaderTest, AHeadOverTheCapIsDroppedUnansweredAndUnlogged) {
    StartServer();
    std::string logBefore = Log();

    // Just under the cap is still served; with the blank line's bytes past it too.
    std::string fits = "POST /a HTTP/1.0\r\nX: ";
    fits += std::string(64 * 1024 - fits.size(), 'a') + "\r\n\r\n";
    EXPECT_TRUE(Get(fits).starts_with("HTTP/1.0 501")) << "a head of exactly 64 KiB";

    std::string tooLong = "POST /a HTTP/1.0\r\nX: ";
    tooLong += std::string(64 * 1024, 'a') + "\r\n\r\n";
    RawClient client(Port());
    client.Send(tooLong);
    EXPECT_TRUE(client.ClosedWithoutAnswer(30000));
    // One access line, for the head that fitted; none for the one over the cap.
    std::string added = Log().substr(logBefore.size());
    EXPECT_TRUE(added.ends_with("\"POST /a HTTP/1.0\"\r\n")) << added;
    EXPECT_EQ(added.find("\r\n"), added.size() - 2) << added;
}

TEST_F(RequestReaderTest, AHalfClosedUnfinishedHeadEndsUnansweredAtTheLimit) {
    server.GetSettings().requestTimeoutMs = 400;
    StartServer();
    std::string logBefore = Log();
    RawClient client(Port());
    client.Send("GET / HTTP/1.0\r\nHost: x\r\n");
    client.ShutdownSending();
    auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(client.ClosedWithoutAnswer(30000));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(300));
    EXPECT_EQ(Log(), logBefore);
}

TEST_F(RequestReaderTest, AFinishedHeadIsAnsweredAtOnceWhenTheClientHalfCloses) {
    StartServer();
    RawClient client(Port());
    client.Send("POST / HTTP/1.0\r\n\r\n");
    client.ShutdownSending();
    EXPECT_TRUE(client.ReadAll().starts_with("HTTP/1.0 501"));
}

}  // namespace
}  // namespace orvane::test
