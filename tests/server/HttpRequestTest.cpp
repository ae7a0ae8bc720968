/*
 * Tests the request-head parser. ParseRequest keeps the head's first line as requestLine and reads
 * method, target and version from it as ParseRequestLine does; later lines are split with
 * SplitHeaderLine, and an If-Modified-Since value is read as an HTTP date. The target is
 * percent-decoded as UrlDecode does, with HexDigitValue judging digits, and only then split into
 * user info, path and query. Most tests are row tables run under SCOPED_TRACE. The last test
 * parses on several threads at once to show one parse does not disturb another.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "server/HttpRequest.h"

namespace orvane {
namespace {

using namespace std::string_literals;

// The parser writes into its text, as it does into the connection's buffer.
bool Parse(std::string head, CHttpRequest& request) {
    // The head is taken by value, so the parser writes into this copy rather than into a string
    // literal.
    return ParseRequest(head.data(), request);
}

// Method, path and version are checked even for rejected lines, which pins down what a failed
// parse leaves behind.
struct RequestLineRow {
    const char* line;
    bool accepted;
    HttpMethod method;
    std::u16string path;
    uint32_t version;
};

// Version keeps major in the high 16 bits and minor in the low, so HTTP/1.1 gives 0x10001 and
// HTTP/10.0 gives 0xA0000. Each part is read with 16-bit wrap, so -1.+2 gives 0xFFFF0002. Without
// a version the value is 9, and only GET is accepted then, though the method is still set. Tab is
// not a separator, so "GET\t/a" becomes one unknown method token and the next token is taken as
// the path.
TEST(HttpRequest, RequestLineGivesMethodPathAndVersion) {
    const auto Get = HttpMethod::Get;
    const auto Other = HttpMethod::Other;
    const RequestLineRow rows[] = {
        {"GET /index.html", true, Get, u"/index.html", 9},
        {"HEAD /index.html", false, HttpMethod::Head, u"/index.html", 9},
        {"POST /x", false, HttpMethod::Post, u"/x", 9},
        {"GET / HTTP/1.0", true, Get, u"/", 0x10000},
        {"GET / HTTP/1.1", true, Get, u"/", 0x10001},
        {"GET / HTTP/0.9", true, Get, u"/", 9},
        {"POST / HTTP/0.9", true, HttpMethod::Post, u"/", 9},
        {"HEAD / HTTP/1.0", true, HttpMethod::Head, u"/", 0x10000},
        {"PUT / HTTP/1.0", true, HttpMethod::Put, u"/", 0x10000},
        {"LINK / HTTP/1.0", true, HttpMethod::Link, u"/", 0x10000},
        {"DELETE / HTTP/1.0", true, HttpMethod::Delete, u"/", 0x10000},
        {"UNLINK / HTTP/1.0", true, HttpMethod::Unlink, u"/", 0x10000},
        {"get / HTTP/1.0", true, Other, u"/", 0x10000},
        {"GETS / HTTP/1.0", true, Other, u"/", 0x10000},
        {"GET / http/1.0", false, Get, u"/", 0},
        {"GET / HTTP/1", false, Get, u"/", 0},
        {"GET / HTTP/", false, Get, u"/", 0},
        {"GET / HTTP/.", false, Get, u"/", 0},
        {"GET / FTP/1.0", false, Get, u"/", 0},
        {"GET  /a   HTTP/1.0", true, Get, u"/a", 0x10000},
        {"   GET /a HTTP/1.0   ", true, Get, u"/a", 0x10000},
        {"GET\t/a HTTP/1.0", false, Other, u"HTTP/1.0", 9},
        {"GET index.html HTTP/1.0", true, Get, u"index.html", 0x10000},
        {"GET / HTTP/1.0 trailing words", true, Get, u"/", 0x10000},
        {"GET / HTTP/1.0.7", true, Get, u"/", 0x10000},
        {"GET / HTTP/..1..2", true, Get, u"/", 0x10002},
        {"GET / HTTP/2.x", true, Get, u"/", 0x20000},
        {"GET / HTTP/9.9", true, Get, u"/", 0x90009},
        {"GET / HTTP/1.x", true, Get, u"/", 0x10000},
        {"GET / HTTP/x.1", true, Get, u"/", 1},
        {"GET / HTTP/1:0", false, Get, u"/", 0},
        {"GET / HTTP/1..0", true, Get, u"/", 0x10000},
        {"GET / HTTP/10.0", true, Get, u"/", 0xA0000},
        {"GET / HTTP/x.y", true, Get, u"/", 0},
        {"GET / HTTP/-1.+2", true, Get, u"/", 0xFFFF0002},
        {"GET / HTTP/65537.65538", true, Get, u"/", 0x10002},
        {"GET / HTTP/99999999999999999999999.4294967297", true, Get, u"/", 0xFFFF0001},
        {"", false, Other, u"", 0},
        {"     ", false, Other, u"", 0},
        {"GET", false, Get, u"", 0},
    };
    // A fresh request for every row keeps one row's fields from leaking into the next.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        std::string line = row.line;
        CHttpRequest request;
        EXPECT_EQ(ParseRequestLine(line.data(), request), row.accepted);
        EXPECT_EQ(request.method, row.method);
        EXPECT_EQ(request.path, row.path);
        EXPECT_EQ(request.version, row.version);
    }
}

// The decoded parts a target must yield; user and password are expected empty when there is no
// user info.
struct TargetRow {
    const char* name;
    std::string target;
    std::u16string path;
    std::u16string query;
    bool hasUserInfo;
    std::u16string user;
    std::u16string password;
};

// The whole target is decoded first; the first '@' then ends the user info, whose first ':' splits
// user from password, and the first '?' in what is left splits path from query. Because '@' is
// looked for before '?', "/dir?x=1@2" gives user "/dir?x=1" and path "2", and because decoding
// comes first, %40 and %3F split like the plain characters.
TEST(HttpRequest, TargetSplitsIntoUserInfoPathAndQuery) {
    const TargetRow rows[] = {
        {"plain", "/a/b.html", u"/a/b.html", u"", false, u"", u""},
        {"query", "/a?b=1&c=2", u"/a", u"b=1&c=2", false, u"", u""},
        {"empty query", "/a?", u"/a", u"", false, u"", u""},
        {"second question mark stays in the query", "/a?b?c", u"/a", u"b?c", false, u"", u""},
        {"encoded question mark splits after decoding", "/a%3Fb=1", u"/a", u"b=1", false, u"", u""},
        {"user and password", "alice:s3cret@/file", u"/file", u"", true, u"alice", u"s3cret"},
        {"user only", "alice@/file", u"/file", u"", true, u"alice", u""},
        {"password keeps later colons", "a:b:c@/f", u"/f", u"", true, u"a", u"b:c"},
        {"empty user info", "@/f", u"/f", u"", true, u"", u""},
        {"first at sign splits", "a@b@/f", u"b@/f", u"", true, u"a", u""},
        {"at sign inside the query", "/dir?x=1@2", u"2", u"", true, u"/dir?x=1", u""},
        {"encoded at sign", "bob%40/x", u"/x", u"", true, u"bob", u""},
        {"decoded user info", "b%6Fb:p%20w@/x?q", u"/x", u"q", true, u"bob", u"p w"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Wrapping every target in "GET " and " HTTP/1.0" makes each line acceptable, so only the
        // target splitting is under test.
        std::string line = "GET " + row.target + " HTTP/1.0";
        CHttpRequest request;
        EXPECT_TRUE(ParseRequestLine(line.data(), request));
        EXPECT_EQ(request.path, row.path);
        EXPECT_EQ(request.query, row.query);
        EXPECT_EQ(request.hasUserInfo, row.hasUserInfo);
        EXPECT_EQ(request.user, row.user);
        EXPECT_EQ(request.password, row.password);
    }
}

// Each % followed by two hex digits becomes the single character with that code, so %E9 is U+00E9
// and not a UTF-8 byte. Incomplete or non-hex escapes are copied as they are, '+' stays '+', and
// decoded output is not scanned again, so %2541 gives "%41".
TEST(HttpRequest, UrlDecodeDecodesEachEscapeOnce) {
    const struct {
        std::u16string target;
        std::u16string decoded;
    } rows[] = {
        {u"/a%20b", u"/a b"},
        {u"/%41%42", u"/AB"},
        {u"/%4a%4A", u"/JJ"},
        {u"/100%", u"/100%"},
        {u"/x%4", u"/x%4"},
        {u"%", u"%"},
        {u"%4", u"%4"},
        {u"%41", u"A"},
        {u"/%zz", u"/%zz"},
        {u"/%4z%41", u"/%4zA"},
        {u"/%%41", u"/%A"},
        {u"/%2541", u"/%41"},
        {u"/a+b", u"/a+b"},
        {u"/%E9", u"/\u00E9"},
        {u"/%ff", u"/\u00FF"},
        {u"/%00x", u"/\0x"s},
        {u"/%0D%0A", u"/\r\n"},
        {u"/\u20AC%41", u"/\u20ACA"},
        {u"", u""},
    };
    for (const auto& row : rows) {
        // The rows have no names, so the trace gives the row's index, found by subtracting the
        // array's start from the row's address.
        SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
        EXPECT_EQ(UrlDecode(row.target), row.decoded);
    }
}

// Only ASCII 0-9, A-F and a-f have values; the whole 16-bit character is compared, so U+0131,
// whose low byte is the code of '1', still gives -1.
TEST(HttpRequest, HexDigitValueKnowsOnlyAsciiHexDigits) {
    const struct {
        const char* name;
        char16_t c;
        int value;
    } rows[] = {
        {"0", u'0', 0},
        {"9", u'9', 9},
        {"A", u'A', 10},
        {"F", u'F', 15},
        {"a", u'a', 10},
        {"f", u'f', 15},
        {"slash, before 0", u'/', -1},
        {"colon, after 9", u':', -1},
        {"at sign, before A", u'@', -1},
        {"G", u'G', -1},
        {"backquote, before a", u'`', -1},
        {"g", u'g', -1},
        {"nul", u'\0', -1},
        {"fullwidth digit one", u'\uFF11', -1},
        {"low byte is '1'", u'\u0131', -1},
        {"low byte is 'a'", u'\u0161', -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HexDigitValue(row.c), row.value);
    }
}

// The line is split at its first colon, and white space including tab, vertical tab, form feed, CR
// and LF is trimmed from both ends of the name and the value. Bytes widen as unsigned Latin-1, and
// a line with no colon returns false with both outputs untouched.
TEST(HttpRequest, SplitHeaderLineTrimsNameAndValue) {
    const struct {
        const char* name;
        std::string line;
        bool split;
        std::u16string headerName;
        std::u16string value;
    } rows[] = {
        {"plain", "Host: example", true, u"Host", u"example"},
        {"no space", "Host:example", true, u"Host", u"example"},
        {"white space around both", " \tHost \v: \f example \r\n", true, u"Host", u"example"},
        {"later colons stay in the value", "Host: a:80", true, u"Host", u"a:80"},
        {"empty name", ": x", true, u"", u"x"},
        {"empty value", "X-Empty:   ", true, u"X-Empty", u""},
        {"inner spaces kept", "User-Agent:  a  b  ", true, u"User-Agent", u"a  b"},
        {"high bytes become their latin-1 characters", "X: caf\xE9", true, u"X", u"caf\u00E9"},
        {"no colon", "Host example", false, u"untouched", u"untouched"},
        {"empty line", "", false, u"untouched", u"untouched"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::u16string name = u"untouched";
        std::u16string value = u"untouched";
        EXPECT_EQ(SplitHeaderLine(row.line, name, value), row.split);
        EXPECT_EQ(name, row.headerName);
        EXPECT_EQ(value, row.value);
    }
}

// Expected outcome of a whole head: acceptance, the kept request line and any If-Modified-Since
// date.
struct HeadRow {
    const char* name;
    std::string head;
    bool accepted;
    std::u16string requestLine;
    bool hasIfModifiedSince;
    HttpDate ifModifiedSince;
};

// Lines end at LF, with a single CR before it removed, and a lone CR stays in the text. Only the
// exact-case header name counts, a later good date replaces an earlier one while a bad one is
// ignored, and headers are still read when the request line is rejected.
TEST(HttpRequest, HeadKeepsTheRequestLineAndReadsIfModifiedSince) {
    // A default-constructed date is what the request holds when no header supplied one.
    const HttpDate none{};
    const HttpDate example{1994, 10, 6, 29, 19, 43, 31, 0};  // Sat, 29 Oct 1994 19:43:31
    const HttpDate later{2001, 6, 5, 29, 9, 5, 3, 0};        // Fri, 29 Jun 2001 09:05:03
    const HeadRow rows[] = {
        {"request line only", "GET / HTTP/1.0", true, u"GET / HTTP/1.0", false, none},
        {"crlf", "GET / HTTP/1.0\r\nIf-Modified-Since: Sat, 29 Oct 1994 19:43:31 GMT", true,
         u"GET / HTTP/1.0", true, example},
        {"bare lf", "GET / HTTP/1.0\nIf-Modified-Since: Sat, 29 Oct 1994 19:43:31 GMT", true,
         u"GET / HTTP/1.0", true, example},
        {"line end left over at the end", "GET / HTTP/1.0\r\n", true, u"GET / HTTP/1.0", false,
         none},
        {"value padded", "GET / HTTP/1.0\r\nIf-Modified-Since:   Sat, 29 Oct 1994 19:43:31 GMT  ",
         true, u"GET / HTTP/1.0", true, example},
        {"space before the colon",
         "GET / HTTP/1.0\r\nIf-Modified-Since : Sat, 29 Oct 1994 19:43:31 GMT", true,
         u"GET / HTTP/1.0", true, example},
        {"asctime date", "GET / HTTP/1.0\r\nIf-Modified-Since: Sat Oct 29 19:43:31 1994", true,
         u"GET / HTTP/1.0", true, example},
        {"name is case-sensitive",
         "GET / HTTP/1.0\r\nif-modified-since: Sat, 29 Oct 1994 19:43:31 GMT", true,
         u"GET / HTTP/1.0", false, none},
        {"bad date", "GET / HTTP/1.0\r\nIf-Modified-Since: yesterday at noon", true,
         u"GET / HTTP/1.0", false, none},
        {"last good date wins",
         "GET / HTTP/1.0\r\nIf-Modified-Since: Sat, 29 Oct 1994 19:43:31 GMT\r\n"
         "If-Modified-Since: Fri, 29 Jun 2001 09:05:03 GMT",
         true, u"GET / HTTP/1.0", true, later},
        {"a bad date later keeps the earlier one",
         "GET / HTTP/1.0\r\nIf-Modified-Since: Sat, 29 Oct 1994 19:43:31 GMT\r\n"
         "If-Modified-Since: never",
         true, u"GET / HTTP/1.0", true, example},
        {"other headers, empty and colon-less lines are dropped",
         "GET / HTTP/1.0\r\nHost: x\r\n\r\nno colon here\nIf-Modified-Since: Sat, 29 Oct 1994 "
         "19:43:31 GMT\r\nAccept: */*",
         true, u"GET / HTTP/1.0", true, example},
        {"headers cannot rescue a bad request line",
         "HEAD /\r\nIf-Modified-Since: Sat, 29 Oct 1994 19:43:31 GMT", false, u"HEAD /", true,
         example},
        {"empty first line", "\r\nGET / HTTP/1.0", false, u"", false, none},
        {"empty head", "", false, u"", false, none},
        {"request line kept when it does not parse", "GET / SPDY/3", false, u"GET / SPDY/3", false,
         none},
        {"lone cr stays in the request line", "GET /\ra HTTP/1.0\r\n", true, u"GET /\ra HTTP/1.0",
         false, none},
        {"cr before lf only ends the line", "GET / HTTP/1.0\r\r\n", true, u"GET / HTTP/1.0\r",
         false, none},
        {"high bytes keep their latin-1 value", "GET /caf\xE9 HTTP/1.0", true,
         u"GET /caf\u00E9 HTTP/1.0", false, none},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CHttpRequest request;
        EXPECT_EQ(Parse(row.head, request), row.accepted);
        EXPECT_EQ(request.requestLine, row.requestLine);
        EXPECT_EQ(request.hasIfModifiedSince, row.hasIfModifiedSince);
        EXPECT_EQ(request.ifModifiedSince, row.ifModifiedSince);
    }
}

// One head through every field: path and query are decoded separately, and the HTTP/1.0 version
// compares equal to kHttp10.
TEST(HttpRequest, HeadFillsEveryField) {
    CHttpRequest request;
    ASSERT_TRUE(Parse("HEAD /a%20b?x=%41 HTTP/1.0\r\nHost: h\r\n", request));
    EXPECT_EQ(request.requestLine, u"HEAD /a%20b?x=%41 HTTP/1.0");
    EXPECT_EQ(request.method, HttpMethod::Head);
    EXPECT_EQ(request.path, u"/a b");
    EXPECT_EQ(request.query, u"x=A");
    EXPECT_EQ(request.version, kHttp10);
    EXPECT_TRUE(request.WantsHeaders());
    EXPECT_FALSE(request.hasUserInfo);
}

// Connections parse on their own threads at once; a tokeniser with shared state would mix
// their requests up.
TEST(HttpRequest, ConcurrentParsesStayApart) {
    // Each thread repeats its own head many times so overlapping parses are likely.
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    // Each thread writes only its own slot, so the counters need no lock.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &mismatches] {
            std::string number = std::to_string(t);
            // The thread number appears in the path, the query, the minor version and the year's
            // last digit, so a mix-up with another thread's head changes at least one of them.
            std::string head = "GET /file" + number + "?q" + number + " HTTP/1." + number +
                               "\r\nIf-Modified-Since: Sun, 06 Nov 199" + number + " 08:49:37 GMT";
            for (int round = 0; round < kRounds; ++round) {
                CHttpRequest request;
                bool accepted = Parse(head, request);
                // The number is ASCII digits, so widening it char by char gives the matching
                // UTF-16 text.
                std::u16string wide(number.begin(), number.end());
                bool right = accepted && request.path == u"/file" + wide &&
                             request.query == u"q" + wide &&
                             request.version == static_cast<uint32_t>(0x10000 + t) &&
                             request.ifModifiedSince.year == 1990 + t;
                if (!right) ++mismatches[t];
            }
        });
    }
    // All threads are joined before the counters are read, which also makes their writes visible
    // here.
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(mismatches[t], 0);
    }
}

}  // namespace
}  // namespace orvane
