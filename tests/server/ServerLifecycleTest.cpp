// Starting and stopping the server, its log lines, and the log's appends across threads.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "ServerFixture.h"
#include "support/Eventually.h"
#include "support/PortHolder.h"

namespace orvane::test {
namespace {

using ServerLifecycleTest = ServerFixture;

TEST_F(ServerLifecycleTest, StopOfANeverStartedServerLogsItsLine) {
    EXPECT_EQ(server.Stop(), 1);
    EXPECT_EQ(Log(), "Orvane stopped\r\n");
}

TEST_F(ServerLifecycleTest, BindFailureIsLoggedBeforeStartReturns) {
    PortHolder holder;
    server.GetSettings().port = holder.Port();
    EXPECT_EQ(server.Start(), 0);
    EXPECT_EQ(Log(), "Failed to bind server socket\r\n");
    EXPECT_EQ(server.GetBoundPort(), 0);
    EXPECT_EQ(server.Stop(), 1);
    EXPECT_EQ(Log(), "Failed to bind server socket\r\nOrvane stopped\r\n");
}

TEST_F(ServerLifecycleTest, StartAfterAFailedStartListensAnew) {
    {
        PortHolder holder;
        server.GetSettings().port = holder.Port();
        ASSERT_EQ(server.Start(), 0);
    }
    server.GetSettings().port = 0;
    EXPECT_EQ(server.Start(), 1);
    EXPECT_NE(Port(), 0);
    const std::string expected =
        "Failed to bind server socket\r\nOrvane started successfully...\r\n";
    EXPECT_EQ(LogOnceItHas(expected), expected);
}

TEST_F(ServerLifecycleTest, StartStopStartListensOnTheSettingsPortOfTheTime) {
    StartServer();
    uint16_t first = Port();
    EXPECT_NE(first, 0);
    server.Stop();
    EXPECT_EQ(Port(), 0);
    EXPECT_FALSE(RawClient(first).Connected());

    // The second start reads the port anew: take the first one explicitly.
    server.GetSettings().port = first;
    StartServer();
    EXPECT_EQ(Port(), first);
    EXPECT_TRUE(RawClient(first).Connected());
    EXPECT_EQ(Log(),
              "Orvane started successfully...\r\nOrvane stopped\r\n"
              "Orvane started successfully...\r\n");
}

TEST_F(ServerLifecycleTest, StartWhileListeningChangesNothing) {
    StartServer();
    uint16_t port = Port();
    EXPECT_EQ(server.Start(), 1);
    EXPECT_EQ(Port(), port);
    server.Stop();
    EXPECT_EQ(Log(), "Orvane started successfully...\r\nOrvane stopped\r\n");
}

TEST_F(ServerLifecycleTest, StopReturnsPromptlyAndReleasesThePort) {
    StartServer();
    uint16_t port = Port();
    auto before = std::chrono::steady_clock::now();
    server.Stop();
    auto took = std::chrono::steady_clock::now() - before;
    // Not waiting for anything: a hang, not a slow machine, would pass this bound.
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_FALSE(RawClient(port).Connected());
}

TEST_F(ServerLifecycleTest, AConnectionThatSendsNothingIsNeitherAnsweredNorLogged) {
    server.GetSettings().requestTimeoutMs = 300;
    StartServer();
    RawClient idle(Port());
    ASSERT_TRUE(idle.Connected());
    EXPECT_TRUE(idle.ClosedWithoutAnswer(30000));
    EXPECT_EQ(Log(), "Orvane started successfully...\r\n");
}

// The kernel holds a silent connection back from accept for a while; that time counts
// towards the limit, but the connection still gets the whole of it from its connect on.
TEST_F(ServerLifecycleTest, AHeldBackSilentConnectionGetsItsWholeLimitFromItsConnect) {
    server.GetSettings().requestTimeoutMs = 2000;
    StartServer();
    auto connected = std::chrono::steady_clock::now();
    RawClient idle(Port());
    ASSERT_TRUE(idle.Connected());
    EXPECT_TRUE(idle.ClosedWithoutAnswer(30000));
    EXPECT_GE(std::chrono::steady_clock::now() - connected, std::chrono::milliseconds(1900));
    EXPECT_EQ(Log(), "Orvane started successfully...\r\n");

    // A request sent after the held-back time is still read and answered.
    RawClient late(Port());
    ASSERT_TRUE(late.Connected());
    ASSERT_TRUE(Eventually([&] { return server.GetOpenConnections() == 1; }));
    late.Send("HEAD / HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(late.ReadAll().starts_with("HTTP/1.0 "));
}

// A connection waiting for its head waits as long as its limits allow, but not when the
// server goes away: destroying the server ends it at once, whatever the client did.
TEST_F(ServerLifecycleTest, DestroyingTheServerEndsConnectionsStillWaitingForTheirHead) {
    // Longer than the test waits for the destruction: one that sat out the limits would fail.
    constexpr int32_t kLimitMs = 120000;
    struct Row {
        const char* name;
        std::string sent;
    };
    const Row rows[] = {
        {"silent", ""},
        {"half a head", "GET / HTTP/1.0\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto local = std::make_unique<CHttpServer>(Utf8ToWide((dir / "other.dat").string()));
        local->GetSettings().port = 0;
        local->GetSettings().requestTimeoutMs = kLimitMs;
        local->Limits().headDeadlineMs = kLimitMs;
        ASSERT_EQ(local->Start(), 1);
        RawClient client(local->GetBoundPort());
        ASSERT_TRUE(client.Connected());
        if (!row.sent.empty()) {
            ASSERT_TRUE(client.Send(row.sent));
        }
        // Wait until the connection is being served, then destroy the server under it.
        ASSERT_TRUE(Eventually([&] { return local->GetOpenConnections() == 1; }));

        std::atomic<bool> destroyed = false;
        std::thread destroyer([&] {
            local.reset();
            destroyed = true;
        });
        EXPECT_TRUE(Eventually([&] { return destroyed.load(); }, std::chrono::seconds(60)));
        destroyer.join();
        EXPECT_TRUE(client.ClosedWithoutAnswer(30000));
    }
}

TEST_F(ServerLifecycleTest, AppendsFromManyThreadsKeepEachThreadsOrder) {
    constexpr int kThreads = 8;
    constexpr int kLines = 500;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([this, t] {
            for (int i = 0; i < kLines; ++i) {
                server.AppendLog(
                    Utf8ToWide("t" + std::to_string(t) + " " + std::to_string(i) + "\r\n"));
            }
        });
    }
    for (auto& writer : writers) writer.join();

    std::string log = Log();
    std::vector<int> next(kThreads, 0);
    size_t lines = 0;
    for (size_t start = 0; start < log.size();) {
        size_t end = log.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        std::string line = log.substr(start, end - start);
        int thread = std::stoi(line.substr(1));
        int index = std::stoi(line.substr(line.find(' ') + 1));
        EXPECT_EQ(index, next[thread]) << line;
        next[thread] = index + 1;
        ++lines;
        start = end + 2;
    }
    EXPECT_EQ(lines, static_cast<size_t>(kThreads * kLines));
}

}  // namespace
}  // namespace orvane::test
