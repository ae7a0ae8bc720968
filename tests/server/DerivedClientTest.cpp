// A connection class of the embedder's own, named in the settings' clientClass, takes the
// place of CHttpClient; through it the answers the standard flow never sends are checked:
// 301, 500, codes without a page, and a 400 to a request that parsed.

#include <gtest/gtest.h>

#include <string>

#include "ServerFixture.h"
#include "server/CHttpClient.h"
#include "support/AnswerText.h"

namespace orvane::test {
namespace {

// Turns the 404 of an unmapped path into the answer the path names.
class ScriptedClient : public CHttpClient {
  public:
    static const RuntimeClass runtimeClass;
    const RuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }

    bool IsValidRequest() override { return request.path != u"/refused"; }

    void SendError(int code) override {
        const std::u16string& path = request.path;
        if (path == u"/moved") return SendMoved(u"http://example.invalid/new\r\nX: y");
        if (path == u"/500") return CHttpClient::SendError(500);
        if (path == u"/403") return CHttpClient::SendError(403);
        if (path == u"/418") return CHttpClient::SendError(418);
        if (path == u"/401") return CHttpClient::SendError(401);
        CHttpClient::SendError(code);
    }
};

const RuntimeClass ScriptedClient::runtimeClass{
    "ScriptedClient", [] { return static_cast<CObject*>(new ScriptedClient); }};

class DerivedClientTest : public ServerFixture {
  protected:
    DerivedClientTest() { server.GetSettings().clientClass = &ScriptedClient::runtimeClass; }
};

TEST_F(DerivedClientTest, EveryAnswerIsExactAndLoggedOnce) {
    const std::string moved = PageBytes("301.html");
    const std::string serverError = PageBytes("500.html");
    ASSERT_EQ(moved.size(), 191u);
    ASSERT_EQ(serverError.size(), 287u);
    const std::string location = "Location: http://example.invalid/new??X: y\r\n";

    struct Row {
        const char* request;
        std::string expected;
    };
    const Row rows[] = {
        {"GET /moved HTTP/1.0\r\n\r\n",
         PageHead("HTTP/1.0 301 Moved Permanently", 191, location) + moved},
        // 301 and 401 carry their headers also to a simple request.
        {"GET /moved\r\n", PageHead("HTTP/1.0 301 Moved Permanently", 191, location) + moved},
        {"GET /500 HTTP/1.0\r\n\r\n",
         PageHead("HTTP/1.0 500 Internal Server Error", 287) + serverError},
        {"GET /500\r\n", serverError},
        {"GET /403 HTTP/1.0\r\n\r\n", PageHead("HTTP/1.0 403 Forbidden", 0)},
        {"GET /418 HTTP/1.0\r\n\r\n", PageHead("HTTP/1.0 418", 0)},
        {"GET /401 HTTP/1.0\r\n\r\n", PageHead("HTTP/1.0 401 Unauthorized", 0)},
        {"GET /refused HTTP/1.0\r\n\r\n",
         PageHead("HTTP/1.0 400 Bad Request", 312) + PageBytes("400.html")},
    };
    StartServer();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.request);
        std::string before = Log();
        EXPECT_EQ(WithoutDate(Get(row.request)), row.expected);
        std::string added = Log().substr(before.size());
        std::string requestLine(row.request, std::string_view(row.request).find('\r'));
        EXPECT_TRUE(added.ends_with("\"" + requestLine + "\"\r\n")) << added;
        EXPECT_EQ(added.find("\r\n"), added.size() - 2) << "exactly one access line";
    }
}

}  // namespace
}  // namespace orvane::test
