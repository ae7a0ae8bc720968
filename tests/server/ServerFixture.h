#pragma once
// A real server on an ephemeral loopback port, with its own settings file and web folder.

#include <gtest/gtest.h>

#include <string>

#include "platform/CodePage.h"
#include "server/CHttpServer.h"
#include "settings/AliasEntry.h"
#include "support/LogWatch.h"
#include "support/RawClient.h"
#include "support/TempDir.h"

namespace orvane::test {

class ServerFixture : public ::testing::Test {
  protected:
    ServerFixture() : server(Utf8ToWide((dir / "settings.dat").string())) {
        server.GetSettings().port = 0;
        // The document root: the root alias mapped to a folder of the test's own.
        auto& settings = server.GetSettings();
        settings.aliases.SetSize(0);
        settings.aliases.Add(MakeAliasEntry(u"/", Utf8ToWide((dir / "www").string())));
        settings.PublishAliases();
        server.SetOwner(&logWatch);
    }

    ~ServerFixture() override { server.Stop(); }

    // Starts and waits for the start's log line, so that later log checks see only their own.
    void StartServer() {
        std::string before = Log();
        ASSERT_EQ(server.Start(), 1) << Log();
        LogOnceItHas(before + "Orvane started successfully...\r\n");
    }
    uint16_t Port() const { return server.GetBoundPort(); }
    std::string Get(std::string_view request) { return Exchange(Port(), request); }
    std::string Log() const { return WideToUtf8(server.GetLogText()); }
    // The listener logs its start after Start has returned: wait for the log to read so.
    std::string LogOnceItHas(const std::string& expected) {
        logWatch.WaitUntil([&] { return Log() == expected; });
        return Log();
    }

    TempDir dir;
    LogWatch logWatch;  // outlives the server, which tells it of every line to its end
    CHttpServer server;
};

}  // namespace orvane::test
