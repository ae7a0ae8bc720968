// The request reader: where a head ends, and heads that arrive in pieces, too long, or never.

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "ServerFixture.h"
#include "server/RequestReader.h"
#include "support/Eventually.h"

namespace orvane::test {
namespace {

constexpr size_t kIncomplete = std::string_view::npos;

struct HeadRow {
    const char* name;
    std::string_view received;
    size_t end;
    bool malformed = false;
};

const HeadRow kHeadRows[] = {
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
    {"CR alone is not a line end", "GET / HTTP/1.0\r\r\r\r", kIncomplete},
    {"tab is allowed", "GET / HTTP/1.0\r\nA:\tb\r\n\r\n", 20},
    {"bytes past ASCII are allowed", "GET /caf\xC3\xA9\x85 HTTP/1.0\r\n\r\n", 20},
    // A byte no head may hold ends it at once, before that byte, whatever follows.
    {"NUL in a header", std::string_view("GET / HTTP/1.0\r\n\0\r\n\r\n", 21), 16, true},
    {"NUL in the method", std::string_view("G\0ET / HTTP/1.0\r\n\r\n", 19), 1, true},
    {"NUL before anything ends", std::string_view("GET /\0", 6), 5, true},
    {"escape in the path", "GET /a\x1B[31m HTTP/1.0\r\n\r\n", 6, true},
    {"delete in a header", "GET / HTTP/1.0\r\nA: \x7F\r\n\r\n", 19, true},
    {"a TLS hello", "\x16\x03\x01\x02\x05", 0, true},
    {"a vertical tab", "GET / HTTP/1.0\v\r\n\r\n", 14, true},
    {"bad bytes after the head are not its own", "GET / HTTP/1.0\r\n\r\n\x01", 14},
};

TEST(FindHeadEnd, FindsTheBlankLineTheEndOfASimpleRequestOrAByteNoHeadMayHold) {
    for (const HeadRow& row : kHeadRows) {
        SCOPED_TRACE(row.name);
        HeadEnd end = FindHeadEnd(row.received);
        EXPECT_EQ(end.at, row.end);
        EXPECT_EQ(end.malformed, row.malformed);
    }
}

// The search resumes where it stopped: split anywhere, fed a byte at a time, it finds what a
// search of the whole finds.
TEST(FindHeadEnd, AResumedSearchFindsWhatAWholeSearchFinds) {
    for (const HeadRow& row : kHeadRows) {
        SCOPED_TRACE(row.name);
        for (size_t cut = 0; cut <= row.received.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            HeadSearch search;
            HeadEnd end = FindHeadEnd(row.received.substr(0, cut), search);
            if (end.at == kIncomplete) end = FindHeadEnd(row.received, search);
            EXPECT_EQ(end.at, row.end);
            EXPECT_EQ(end.malformed, row.malformed);
        }
        HeadSearch search;
        HeadEnd end;
        for (size_t length = 1; length <= row.received.size() && end.at == kIncomplete; ++length) {
            end = FindHeadEnd(row.received.substr(0, length), search);
        }
        EXPECT_EQ(end.at, row.end) << "fed a byte at a time";
        EXPECT_EQ(end.malformed, row.malformed) << "fed a byte at a time";
    }
}

// Every byte value in a header, at each place within a run of plain bytes longer than a
// machine word: only the C0 controls but tab, CR and LF, and DEL, end the head as malformed,
// and at that byte; a space, 0x80 or 0xFF beside it changes nothing.
TEST(FindHeadEnd, EveryByteValueInAHeaderIsJudgedAlone) {
    for (int value = 0; value < 256; ++value) {
        if (value == '\n') continue;  // a line end, in the rows above
        const bool forbidden = (value < 0x20 && value != '\t' && value != '\r') || value == 0x7F;
        for (size_t offset = 0; offset < 17; ++offset) {
            for (char neighbour : {'x', ' ', '\x80', '\xFF'}) {
                SCOPED_TRACE("byte " + std::to_string(value) + " at " + std::to_string(offset) +
                             " beside " + std::to_string(static_cast<unsigned char>(neighbour)));
                std::string head = "GET / HTTP/1.0\r\nA: ";
                const size_t at = head.size() + offset;
                head += std::string(offset, neighbour);
                head += static_cast<char>(value);
                head += std::string(17 - offset, neighbour);
                head += "\r\n\r\n";
                HeadEnd end = FindHeadEnd(head);
                EXPECT_EQ(end.malformed, forbidden);
                EXPECT_EQ(end.at, forbidden ? at : head.size() - 4);
            }
        }
    }
}

TEST(HeadAnnouncesBody, ALengthOtherThanZeroOrATransferEncodingAnnouncesABody) {
    const struct {
        const char* name;
        std::string_view head;
        bool announces;
    } rows[] = {
        {"no headers", "POST / HTTP/1.0", false},
        {"other headers", "POST / HTTP/1.0\r\nHost: x\r\nAccept: */*", false},
        {"length 5", "POST / HTTP/1.0\r\nContent-Length: 5", true},
        {"length 0", "POST / HTTP/1.0\r\nContent-Length: 0", false},
        {"length 00 with spaces and CR", "POST / HTTP/1.0\r\ncontent-length: 0 0 \r", false},
        {"length 10 among others", "POST / HTTP/1.0\nA: b\nCONTENT-LENGTH: 10\nC: d", true},
        {"length not a number", "POST / HTTP/1.0\r\nContent-Length: x", true},
        {"transfer encoding", "POST / HTTP/1.0\r\nA: b\r\nTransfer-Encoding: chunked", true},
        {"transfer encoding, empty", "POST / HTTP/1.0\r\ntransfer-encoding:", true},
        {"name inside a value", "POST / HTTP/1.0\r\nA: Content-Length: 5", false},
        {"name not at the line's start", "POST / HTTP/1.0\r\n Content-Length: 5", false},
        {"on the request line only", "POST /Content-Length:5 HTTP/1.0", false},
        {"an empty line between", "POST / HTTP/1.0\n\nContent-Length: 5\n", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HeadAnnouncesBody(row.head), row.announces);
    }
}

size_t CountLines(const std::string& text, const std::string& ending) {
    size_t count = 0;
    for (size_t at = text.find(ending); at != std::string::npos; at = text.find(ending, at + 1))
        ++count;
    return count;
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

// Reads one head from `request` cut at `cut`: the second piece is written only once the
// reader has taken every byte of the first (its end of the pair holds none unread), so the
// reader really meets the head in two pieces, however busy the machine.
struct CutRead {
    HeadOutcome outcome = HeadOutcome::failed;
    std::string text;
};

CutRead ReadHeadCutAt(const std::string& request, size_t cut) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return {};
    CTcpSocket readerEnd;
    readerEnd.Attach(ends[0]);
    const int writerEnd = ends[1];

    HeadReadLimits limits;
    limits.timeLimitMs = 120000;
    limits.headDeadlineMs = 120000;
    limits.maxHeadBytes = 64 * 1024;
    RequestHead head;
    CutRead result;
    std::thread reader([&] {
        result.outcome = ReadRequestHead(readerEnd, head, limits);
        if (result.outcome == HeadOutcome::complete) result.text = head.Text();
    });

    auto writeAll = [writerEnd](std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t sent = write(writerEnd, bytes.data(), bytes.size());
            if (sent <= 0) return;
            bytes.remove_prefix(static_cast<size_t>(sent));
        }
    };
    auto unread = [&readerEnd] {
        int count = -1;
        return ioctl(readerEnd.Handle(), FIONREAD, &count) == 0 ? count : -1;
    };
    writeAll(std::string_view(request).substr(0, cut));
    EXPECT_TRUE(Eventually([&] { return unread() == 0; })) << "the reader took the first piece";
    writeAll(std::string_view(request).substr(cut));
    reader.join();
    close(writerEnd);
    return result;
}

// A head cut at every byte, in the first buffer and across its end, reads as the whole does.
TEST(ReadRequestHead, AHeadCutAtEveryByteIsReadAsTheWholeIs) {
    std::string longHead = "GET /long HTTP/1.0\r\nX: ";
    longHead += std::string(RequestHead::kInitialCapacity + 100 - longHead.size(), 'z');
    longHead += "\r\n\r\n";
    const std::string requests[] = {
        "GET /a HTTP/1.0\r\nX: y\r\n\r\n",
        "GET /a HTTP/1.0\nX: y\n\n",
        "GET /simple\r\n",
        longHead,
    };
    for (const std::string& request : requests) {
        const CutRead whole = ReadHeadCutAt(request, request.size());
        ASSERT_EQ(whole.outcome, HeadOutcome::complete) << request.substr(0, 20);
        for (size_t cut = 1; cut < request.size(); ++cut) {
            SCOPED_TRACE(request.substr(0, 20) + ", cut at " + std::to_string(cut));
            const CutRead read = ReadHeadCutAt(request, cut);
            EXPECT_EQ(read.outcome, HeadOutcome::complete);
            EXPECT_EQ(read.text, whole.text);
        }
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

TEST_F(RequestReaderTest, AHeadOverTheCapIsAnswered400AndLogged) {
    StartServer();
    std::string logBefore = Log();

    // Just under the cap is still served; with the blank line's bytes past it too.
    std::string fits = "POST /a HTTP/1.0\r\nX: ";
    fits += std::string(64 * 1024 - fits.size(), 'a') + "\r\n\r\n";
    EXPECT_TRUE(Get(fits).starts_with("HTTP/1.0 501")) << "a head of exactly 64 KiB";

    std::string tooLong = "POST /a HTTP/1.0\r\nX: ";
    tooLong += std::string(64 * 1024, 'a') + "\r\n\r\n";
    Answer answer = SplitAnswer(Get(tooLong));
    EXPECT_TRUE(answer.head.starts_with("HTTP/1.0 400 Bad Request\r\n")) << answer.head;
    EXPECT_EQ(answer.body,
              ReadFileBytes(std::filesystem::path(ORVANE_SOURCE_DIR) / "res/pages/400.html"));
    // One access line for each.
    std::string added = Log().substr(logBefore.size());
    EXPECT_EQ(CountLines(added, "\"POST /a HTTP/1.0\"\r\n"), 2u) << added;
}

// Bytes that no head may hold end the head at once: it is answered 400 without waiting for
// the rest, in the form its request line (as far as it came) asks for, and logged.
TEST_F(RequestReaderTest, AHeadWithAByteNoHeadMayHoldIsAnswered400AtOnce) {
    using namespace std::string_literals;
    // Only the fix can answer these: nothing else ends a read within a minute.
    server.GetSettings().requestTimeoutMs = 60000;
    server.Limits().headDeadlineMs = 60000;
    StartServer();
    const std::string page =
        ReadFileBytes(std::filesystem::path(ORVANE_SOURCE_DIR) / "res/pages/400.html");
    struct Row {
        const char* name;
        std::string sent;
        bool withHeaders;
        std::string logged;
    };
    const Row rows[] = {
        {"NUL in the method", "G\0ET /index.html HTTP/1.0\r\n\r\n"s, false, "G"},
        {"NUL in a header", "GET /index.html HTTP/1.0\r\nX: a\0b\r\n\r\n"s, true,
         "GET /index.html HTTP/1.0"},
        {"NUL with the blank line still to come", "GET /index.html HTTP/1.0\r\nX: \0"s, true,
         "GET /index.html HTTP/1.0"},
        {"control character in the path", "GET /index.html\x01 HTTP/1.0\r\n\r\n", false,
         "GET /index.html"},
        {"a TLS hello", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03"s, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string before = Log();
        RawClient client(Port());
        ASSERT_TRUE(client.Send(row.sent));
        std::string answer = client.ReadAll(30000);
        if (row.withHeaders) {
            EXPECT_TRUE(answer.starts_with("HTTP/1.0 400 Bad Request\r\n"))
                << answer.substr(0, 100);
            EXPECT_TRUE(answer.ends_with("\r\n\r\n" + page));
        } else {
            EXPECT_EQ(answer, page);
        }
        std::string added = Log().substr(before.size());
        EXPECT_TRUE(added.ends_with("] \"" + row.logged + "\"\r\n")) << added;
        EXPECT_EQ(added.find("\r\n"), added.size() - 2) << "one access line";
    }
}

// No byte can complete a head once the client has closed its sending side: the connection
// ends at once, unanswered and unlogged, instead of holding its thread to the limit.
TEST_F(RequestReaderTest, AHalfClosedUnfinishedHeadEndsUnansweredAtOnce) {
    // Far longer than the test waits: the client's close, not a limit, must end each one.
    server.GetSettings().requestTimeoutMs = 120000;
    server.Limits().headDeadlineMs = 120000;
    StartServer();
    const std::string logBefore = Log();
    const struct {
        const char* name;
        std::string sent;
    } rows[] = {
        {"nothing", ""},
        {"a request line without its end", "GET /index.html HTTP/1.0"},
        {"a request line", "GET /index.html HTTP/1.0\r\n"},
        {"headers without the blank line", "GET / HTTP/1.0\r\nHost: x\r\n"},
        {"a blank line's first half", "GET / HTTP/1.0\r\nHost: x\r\n\r"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RawClient client(Port());
        ASSERT_TRUE(client.Send(row.sent));
        client.ShutdownSending();
        EXPECT_TRUE(client.ClosedWithoutAnswer(static_cast<int>(kPatience.count())));
    }
    EXPECT_TRUE(Eventually([&] { return server.GetOpenConnections() == 0; }));
    EXPECT_EQ(Log(), logBefore);
}

TEST_F(RequestReaderTest, AnUnfinishedHeadEndsAtOnceWhenTheClientResets) {
    // Far longer than the test waits: the reset, not the limit, must end the connection.
    server.GetSettings().requestTimeoutMs = 120000;
    server.Limits().headDeadlineMs = 120000;
    StartServer();
    auto client = std::make_unique<RawClient>(Port());
    client->Send("GET / HTTP/1.0\r\nHost: x\r\n");
    ASSERT_TRUE(Eventually([&] { return server.GetOpenConnections() == 1; }));
    client->ResetOnClose();
    client.reset();
    EXPECT_TRUE(
        Eventually([&] { return server.GetOpenConnections() == 0; }, std::chrono::seconds(60)));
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
