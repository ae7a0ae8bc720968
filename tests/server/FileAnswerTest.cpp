// Files end to end over real sockets: headers, bodies, content types, mapping and refusals.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "ServerFixture.h"
#include "platform/FileSystem.h"
#include "server/HttpDate.h"
#include "support/AsAnotherUser.h"

namespace orvane::test {
namespace {

std::string Header(const std::string& head, const std::string& name) {
    std::regex line("\r\n" + name + ": ([^\r]*)\r\n");
    std::smatch match;
    return std::regex_search(head, match, line) ? match[1].str() : std::string("<none>");
}

class FileAnswerTest : public ServerFixture {
  protected:
    // A path under the served root, www, inside the fixture's temporary directory.
    std::filesystem::path Www(std::string_view name) { return dir / "www" / name; }
    // Adds an alias from a URL prefix to a directory and publishes the list. Published changes
    // take effect on a running server.
    void AddAlias(const std::u16string& alias, const std::filesystem::path& directory) {
        server.GetSettings().aliases.Add(MakeAliasEntry(alias, Utf8ToWide(directory.string())));
        server.GetSettings().PublishAliases();
    }
};

TEST_F(FileAnswerTest, GetHeadAndSimpleGetOfAFile) {
    const std::string content = "<html><body>hello</body></html>\n";
    dir.Write("www/page.html", content);
    StartServer();

    Answer get = SplitAnswer(Get("GET /page.html HTTP/1.0\r\n\r\n"));
    // Date and Last-Modified vary, so they are matched loosely. Content-Length 32 is the 31
    // visible characters of content plus its newline.
    std::regex head(
        "HTTP/1\\.0 200 OK\r\nDate: [^\r]+ GMT\r\nServer: Orvane\r\nAllow: GET, HEAD, DELETE\r\n"
        "Last-Modified: [^\r]+ GMT\r\nContent-Length: 32\r\nContent-Type: text/html\r\n\r\n");
    EXPECT_TRUE(std::regex_match(get.head, head)) << get.head;
    EXPECT_EQ(get.body, content);

    // HEAD gets the same head, Content-Length 32 included, and no body.
    Answer headOnly = SplitAnswer(Get("HEAD /page.html HTTP/1.0\r\n\r\n"));
    EXPECT_TRUE(std::regex_match(headOnly.head, head)) << headOnly.head;
    EXPECT_EQ(headOnly.body, "");

    EXPECT_EQ(Get("GET /page.html\r\n"), content) << "a simple request gets the bare body";

    // One access line per answer, for each of the three.
    std::string log = Log();
    EXPECT_NE(log.find("\"GET /page.html HTTP/1.0\"\r\n"), std::string::npos);
    EXPECT_NE(log.find("\"HEAD /page.html HTTP/1.0\"\r\n"), std::string::npos);
    // Each access line quotes the request line as sent, so the simple request's line has no
    // version.
    EXPECT_NE(log.find("\"GET /page.html\"\r\n"), std::string::npos);
}

TEST_F(FileAnswerTest, AnEmptyFileHasLengthZeroAndNoBody) {
    dir.Write("www/empty.txt", "");
    StartServer();
    Answer answer = SplitAnswer(Get("GET /empty.txt HTTP/1.0\r\n\r\n"));
    // A zero length is still sent as "0", not left out.
    EXPECT_EQ(Header(answer.head, "Content-Length"), "0");
    EXPECT_EQ(Header(answer.head, "Content-Type"), "text/plain");
    EXPECT_EQ(answer.body, "");
}

// A modification time a year ahead is clamped to the answer's Date. One from two days back must
// differ from Date, so the clamp applies only to later times.
TEST_F(FileAnswerTest, LastModifiedIsNeverLaterThanDate) {
    auto future = dir.Write("www/future.txt", "x");
    std::filesystem::last_write_time(
        future, std::filesystem::file_time_type::clock::now() + std::chrono::hours(24 * 365));
    auto past = dir.Write("www/past.txt", "x");
    std::filesystem::last_write_time(
        past, std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
    StartServer();

    Answer answer = SplitAnswer(Get("GET /future.txt HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(Header(answer.head, "Last-Modified"), Header(answer.head, "Date"));

    answer = SplitAnswer(Get("GET /past.txt HTTP/1.0\r\n\r\n"));
    // Both headers are parsed before comparison, so the check does not depend on their text form.
    HttpDate modified{}, date{};
    ASSERT_TRUE(ParseHttpDate(Utf8ToWide(Header(answer.head, "Last-Modified")), modified));
    ASSERT_TRUE(ParseHttpDate(Utf8ToWide(Header(answer.head, "Date")), date));
    EXPECT_NE(modified, date);
}

TEST_F(FileAnswerTest, ContentTypesComeFromTheSystemListWithoutRegardToCase) {
    for (const char* name : {"a.css", "b.HTML", "c.png", "noextension"})
        dir.Write(std::string("www/") + name, "x");
    StartServer();
    struct Row {
        const char* path;
        const char* type;
    };
    // The extension's case does not matter, and a name without a dot gets text/plain.
    const Row rows[] = {
        {"/a.css", "text/css"},
        {"/b.HTML", "text/html"},
        {"/c.png", "image/png"},
        {"/noextension", "text/plain"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        Answer answer = SplitAnswer(Get(std::string("GET ") + row.path + " HTTP/1.0\r\n\r\n"));
        EXPECT_EQ(Header(answer.head, "Content-Type"), row.type);
    }
}

TEST_F(FileAnswerTest, WhatIsNotARegularFileIsNotFound) {
    dir.Write("www/docs/index.html", "docs");
    ASSERT_EQ(mkfifo((dir / "www" / "pipe").c_str(), 0644), 0);
    StartServer();
    // A FIFO without a writer would block an ordinary open for ever.
    for (const char* path : {"/docs", "/pipe", "/missing.html", "/docs/missing/"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(Get(std::string("GET ") + path + " HTTP/1.0\r\n\r\n")
                        .starts_with("HTTP/1.0 404 Not Found\r\n"));
    }
}

TEST_F(FileAnswerTest, TraversalIsRefusedInEveryEncoding) {
    dir.Write("secret.txt", "secret");
    dir.Write("www/a/x.txt", "x");
    StartServer();
    // Each path tries to reach a dot-dot past decoding: plain, percent-encoded in either case,
    // next to an encoded slash, with a backslash, as overlong UTF-8 dots, or with an encoded NUL.
    // Even "/x..txt", a name with two dots inside, is refused.
    for (const char* path :
         {"/../secret.txt", "/a/../../secret.txt", "/%2e%2e/secret.txt", "/%2E%2e/secret.txt",
          "/a/..%2fsecret.txt", "/a/%2e./x.txt", "/..\\secret.txt", "/%c0%ae%c0%ae/secret.txt",
          "/x..txt", "/a%00/x.txt"}) {
        SCOPED_TRACE(path);
        std::string answer = Get(std::string("GET ") + path + " HTTP/1.0\r\n\r\n");
        EXPECT_TRUE(answer.starts_with("HTTP/1.0 404 Not Found\r\n")) << answer.substr(0, 40);
        // No part of the secret file may leak into the 404 answer either.
        EXPECT_EQ(answer.find("secret"), std::string::npos);
    }
    // An ordinary file under www is still served, so the refusals are not blanket ones.
    EXPECT_TRUE(Get("GET /a/x.txt HTTP/1.0\r\n\r\n").starts_with("HTTP/1.0 200 OK\r\n"));
}

TEST_F(FileAnswerTest, TheLongestAliasWinsWithoutRegardToCase) {
    dir.Write("www/pub/x.txt", "from the root");
    dir.Write("pub/x.txt", "from pub");
    dir.Write("pub/index.html", "pub index");
    dir.Write("deep/x.txt", "from pub/deep");
    AddAlias(u"/pub", dir / "pub");
    AddAlias(u"/pub/deep", dir / "deep");
    StartServer();
    struct Row {
        const char* path;
        const char* body;
    };
    const Row rows[] = {
        {"/pub/x.txt", "from pub"},
        {"/PUB/x.txt", "from pub"},
        {"/pub/deep/x.txt", "from pub/deep"},
        {"/Pub/Deep/x.txt", "from pub/deep"},
        {"/pub/", "pub index"},
    };
    // /pub and /pub/deep both match /pub/deep/x.txt, and the longer alias decides. Matching
    // ignores case, and "/pub/" serves the alias directory's index.html.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(SplitAnswer(Get(std::string("GET ") + row.path + " HTTP/1.0\r\n\r\n")).body,
                  row.body);
    }
    // Aliases changed while the server runs act at once.
    server.GetSettings().aliases.RemoveAt(1);
    server.GetSettings().PublishAliases();
    EXPECT_EQ(SplitAnswer(Get("GET /pub/x.txt HTTP/1.0\r\n\r\n")).body, "from the root");
}

// Percent-decoded bytes that form valid UTF-8 are decoded before the file name is looked up, and
// the names on disk are UTF-8.
TEST_F(FileAnswerTest, AUtf8FileNameIsServedForItsPercentEncodedPath) {
    dir.Write("www/caf\xC3\xA9.html", "utf-8 name");
    dir.Write("www/\xC3\xA9.txt", "e acute");
    StartServer();
    EXPECT_EQ(SplitAnswer(Get("GET /caf%C3%A9.html HTTP/1.0\r\n\r\n")).body, "utf-8 name");
    EXPECT_EQ(SplitAnswer(Get("GET /%C3%A9.txt HTTP/1.0\r\n\r\n")).body, "e acute");
    // "%E9" alone is not UTF-8: it stays the one character U+00E9, the same file's name.
    EXPECT_EQ(SplitAnswer(Get("GET /%E9.txt HTTP/1.0\r\n\r\n")).body, "e acute");
    // The access line keeps the request line as received.
    EXPECT_NE(Log().find("\"GET /caf%C3%A9.html HTTP/1.0\""), std::string::npos);
}

TEST_F(FileAnswerTest, ARefusedOpenIsUnauthorizedWithThePathAsRealm) {
    dir.Write("www/private/a.htm", "x");
    dir.Write("www/docs/index.html", "x");
    StartServer();
    // The three requests run while opens fail with EACCES, and the failure is turned off again
    // before any check.
    FailOpensForTesting(EACCES);
    std::string refused = Get("GET /private/a.htm HTTP/1.0\r\n\r\n");
    std::string directory = Get("GET /docs HTTP/1.0\r\n\r\n");
    std::string simple = Get("GET /private/a.htm\r\n");
    FailOpensForTesting(0);

    Answer answer = SplitAnswer(refused);
    EXPECT_TRUE(answer.head.starts_with("HTTP/1.0 401 Unauthorized\r\n")) << answer.head;
    // The realm is the request path as given, unquoted, and the 401 page is 288 bytes long.
    EXPECT_EQ(Header(answer.head, "WWW-Authenticate"), "Basic realm=/private/a.htm");
    EXPECT_EQ(Header(answer.head, "Content-Length"), "288");
    EXPECT_EQ(answer.body.size(), 288u);
    EXPECT_TRUE(directory.starts_with("HTTP/1.0 404 Not Found\r\n"))
        << "a refused directory is not found";
    EXPECT_TRUE(simple.starts_with("HTTP/1.0 401 Unauthorized\r\n"))
        << "401 always carries its headers";
}

TEST_F(FileAnswerTest, AnUnreadableFileIsUnauthorizedForAUserWhoIsNotRoot) {
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
    auto file = dir.Write("www/locked.txt", "x");
    dir.Write("www/open.txt", "x");
    std::filesystem::permissions(file, std::filesystem::perms::none);
    // Permission bits never deny root: the server runs as another user.
    int outcome = RunAsAnotherUser([&] {
        // The return value names the failing check: 1 if the server did not start, 2 if the locked
        // file was not 401, 3 if the open file was not 200.
        if (server.Start() != 1) return 1;
        std::string locked = Get("GET /locked.txt HTTP/1.0\r\n\r\n");
        std::string open = Get("GET /open.txt HTTP/1.0\r\n\r\n");
        server.Stop();
        if (!locked.starts_with("HTTP/1.0 401 Unauthorized\r\n")) return 2;
        return open.starts_with("HTTP/1.0 200 OK\r\n") ? 0 : 3;  // the folder is reachable
    });
    EXPECT_EQ(outcome, 0);
}

TEST_F(FileAnswerTest, ASparseFileOverFourGigabytesHasItsRealLength) {
    auto file = dir.Write("www/huge.bin", "");
    // 5 << 30 is 5368709120 bytes, written as a sparse file with no data. That length does not fit
    // in 32 bits, so Content-Length must carry all of it.
    std::filesystem::resize_file(file, 5ull << 30);
    StartServer();
    Answer answer = SplitAnswer(Get("HEAD /huge.bin HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(Header(answer.head, "Content-Length"), "5368709120");

    // And sent whole: count the body's bytes rather than keep them.
    RawClient client(Port());
    ASSERT_TRUE(client.Send("GET /huge.bin HTTP/1.0\r\n\r\n"));
    std::vector<char> buffer(1 << 20);
    std::string head;
    uint64_t body = 0;
    ssize_t count;
    // Reads 1 MiB pieces until the server closes. Until the blank line ends the head, pieces go
    // into head; the part past the blank line counts toward the body, and head is trimmed at it.
    // After that, whole pieces are only counted.
    while ((count = recv(client.Descriptor(), buffer.data(), buffer.size(), 0)) > 0) {
        if (head.ends_with("\r\n\r\n")) {
            body += static_cast<uint64_t>(count);
            continue;
        }
        head.append(buffer.data(), static_cast<size_t>(count));
        size_t end = head.find("\r\n\r\n");
        if (end != std::string::npos) {
            body += head.size() - (end + 4);
            head.resize(end + 4);
        }
    }
    EXPECT_TRUE(head.starts_with("HTTP/1.0 200 OK\r\n")) << head;
    // Every byte of the 5 GiB arrived.
    EXPECT_EQ(body, 5ull << 30);
}

}  // namespace
}  // namespace orvane::test
