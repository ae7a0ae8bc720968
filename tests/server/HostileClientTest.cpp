// Clients that stall, flood, vanish or watch files change under them, over real loopback
// sockets. After each case the server must answer an honest request again, with its busy
// connections and the process's descriptors back where they were and its threads bounded.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ServerFixture.h"
#include "support/Eventually.h"
#include "support/ProcessCounts.h"

namespace orvane::test {
namespace {

using namespace std::string_literals;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const std::string kPage = "<p>hello</p>";
const std::string kHonestRequest = "GET /index.html HTTP/1.0\r\n\r\n";

bool IsHonestAnswer(const std::string& answer) {
    return answer.starts_with("HTTP/1.0 200 OK\r\n") && answer.ends_with("\r\n\r\n" + kPage);
}

// The clients and the server share this process's descriptor limit.
bool EnsureDescriptorLimit(rlim_t wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    if (limit.rlim_cur >= wanted) return true;
    if (limit.rlim_max < wanted) return false;
    limit.rlim_cur = wanted;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// The server's end of a client's connection: this process's socket whose peer is the
// client's own address.
int ServerEndOf(int clientFd) {
    sockaddr_in client{};
    socklen_t length = sizeof client;
    if (getsockname(clientFd, reinterpret_cast<sockaddr*>(&client), &length) != 0) return -1;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = std::stoi(entry.path().filename().string());
        sockaddr_in peer{};
        length = sizeof peer;
        if (fd != clientFd && getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
            peer.sin_family == AF_INET && peer.sin_port == client.sin_port &&
            peer.sin_addr.s_addr == client.sin_addr.s_addr) {
            return fd;
        }
    }
    return -1;
}

// True while a send on `fd` would block: every buffer between it and its reader is full.
bool SendWouldBlock(int fd) {
    pollfd entry{fd, POLLOUT, 0};
    return poll(&entry, 1, 0) == 0;
}

// Closing with SO_LINGER 0 sends a reset instead of a FIN.
void CloseWithReset(int fd) {
    linger abort{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(fd);
}

// Reads until `enough` says stop, the peer closes, or the time is up.
struct ReadResult {
    std::string bytes;
    bool closed = false;  // the peer ended the connection (FIN or reset)
};
ReadResult ReadUntil(int fd, const std::function<bool(const std::string&)>& enough, int timeoutMs) {
    ReadResult result;
    auto deadline = Clock::now() + milliseconds(timeoutMs);
    std::vector<char> buffer(256 * 1024);
    while (!enough(result.bytes)) {
        auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, static_cast<int>(left)) <= 0) continue;
        ssize_t count = recv(fd, buffer.data(), buffer.size(), 0);
        if (count == -1 && errno == EINTR) continue;
        if (count <= 0) {
            result.closed = true;
            break;
        }
        result.bytes.append(buffer.data(), static_cast<size_t>(count));
    }
    return result;
}
ReadResult ReadToClose(int fd, int timeoutMs) {
    return ReadUntil(
        fd, [](const std::string&) { return false; }, timeoutMs);
}

// File bytes whose value depends on the offset and its 4 KiB block, so that a chunk sent
// twice, dropped or out of order shows.
std::string PatternBytes(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + (i >> 12) * 131 + seed) & 0xFF);
    }
    return bytes;
}

std::optional<uint64_t> ContentLength(const std::string& head) {
    const std::string name = "\r\nContent-Length: ";
    size_t at = head.find(name);
    if (at == std::string::npos) return std::nullopt;
    return std::stoull(head.substr(at + name.size()));
}

size_t CountOccurrences(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + what.size())) {
        ++count;
    }
    return count;
}

class HostileClientTest : public ServerFixture {
  protected:
    HostileClientTest() { dir.Write("www/index.html", kPage); }

    // Starts, serves one request so that lazily built state exists, and notes the baseline.
    void StartAndSettle() {
        StartServer();
        startThreads = server.GetConnectionThreadCount();
        ASSERT_TRUE(IsHonestAnswer(Get(kHonestRequest)));
        ASSERT_TRUE(Eventually([&] { return server.GetOpenConnections() == 0; }));
        baselineDescriptors = OpenDescriptors();
    }

    // Nothing but their clients' close may end the connections a test holds, however slowly
    // the machine runs it.
    void LimitsLongerThanTheTest() {
        server.GetSettings().requestTimeoutMs = 600000;
        server.Limits().headDeadlineMs = 600000;
    }

    // Silent clients: each connects and sends nothing.
    std::vector<std::unique_ptr<RawClient>> silent;
    void ConnectSilentClient() {
        silent.push_back(std::make_unique<RawClient>(Port()));
        ASSERT_TRUE(silent.back()->Connected()) << "client " << silent.size() - 1;
    }

    // Call once every client socket of the test is closed.
    void ExpectRecovered() {
        bool settled = Eventually([&] {
            return server.GetOpenConnections() == 0 && OpenDescriptors() == baselineDescriptors;
        });
        EXPECT_TRUE(settled) << server.GetOpenConnections() << " connections still open, "
                             << OpenDescriptors() << " descriptors against " << baselineDescriptors;
        std::string answer = Get(kHonestRequest);
        EXPECT_TRUE(IsHonestAnswer(answer)) << answer.substr(0, 200);
        // Idle reusable threads stay a while, but no more than the pool keeps.
        EXPECT_TRUE(Eventually([&] {
            return server.GetConnectionThreadCount() <= startThreads + server.Limits().idleThreads;
        })) << server.GetConnectionThreadCount()
            << " connection threads";
    }

    // Honest requests, one after another: how many of them were not answered in full.
    int UnansweredOf(int count) {
        int unanswered = 0;
        for (int i = 0; i < count; ++i) unanswered += !IsHonestAnswer(Get(kHonestRequest));
        return unanswered;
    }

    int baselineDescriptors = 0;
    size_t startThreads = 0;  // accepting, before any connection
};

// How much the idle connections slow honest requests is measured in bench/; here, only
// what does not depend on the machine's speed.
TEST_F(HostileClientTest, AThousandIdleConnectionsAreHeldWhileHonestRequestsAreAnswered) {
    constexpr int kIdle = 1000;
    constexpr int kRounds = 3;
    constexpr int kRequests = 100;
    // Threads: the accepting ones, the idle ones the pool keeps and a few ending; none for
    // the idle connections, which wait in the waiting room. Descriptors: one a connection on
    // each side. And a few for the honest requests.
    constexpr int kSpare = 64;
    ASSERT_TRUE(EnsureDescriptorLimit(2 * kIdle + 256))
        << "the descriptor limit is too low for this test";
    LimitsLongerThanTheTest();
    StartAndSettle();

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(UnansweredOf(kRequests), 0) << "without idle connections";
        std::vector<std::unique_ptr<RawClient>> idle;
        for (int i = 0; i < kIdle; ++i) {
            idle.push_back(std::make_unique<RawClient>(Port()));
            ASSERT_TRUE(idle.back()->Connected()) << "client " << i;
        }
        ASSERT_TRUE(Eventually([&] { return server.GetOpenConnections() == kIdle; }))
            << server.GetOpenConnections() << " of " << kIdle << " idle connections accepted";
        const EngineLimits& limits = server.Limits();
        EXPECT_LE(server.GetConnectionThreadCount(),
                  startThreads + limits.mostWaitingAcceptors + limits.idleThreads + kSpare);
        EXPECT_LE(OpenDescriptors(), baselineDescriptors + 2 * kIdle + kSpare);

        EXPECT_EQ(UnansweredOf(kRequests), 0) << "with " << kIdle << " idle connections held";
        // The last honest connection leaves the count once its thread is done with it.
        ASSERT_TRUE(Eventually([&] { return server.GetOpenConnections() == kIdle; }))
            << server.GetOpenConnections() << " open: idle connections were dropped while held";
        idle.clear();
        ASSERT_TRUE(Eventually([&] { return server.GetOpenConnections() == 0; }));
    }
    ExpectRecovered();

    // Reusable threads end on their own: a quiet server keeps only those asleep in accept.
    const size_t asleepInAccept = static_cast<size_t>(server.Limits().mostWaitingAcceptors);
    EXPECT_TRUE(Eventually([&] { return server.GetConnectionThreadCount() <= asleepInAccept; }))
        << server.GetConnectionThreadCount() << " connection threads against at most "
        << asleepInAccept << " waiting in accept";
}

// A client that connects and sends nothing holds no thread, so silent clients far beyond
// the connection cap neither keep honest clients out nor stop their own requests, once sent,
// from being answered.
TEST_F(HostileClientTest, SilentClientsBeyondTheCapKeepNobodyOutAndAreAnsweredWhenTheyAsk) {
    constexpr int kCap = 4;
    constexpr int kSilent = 100;
    constexpr int kAsking = 10;
    server.Limits().connectionCap = kCap;
    LimitsLongerThanTheTest();
    StartAndSettle();

    for (int i = 0; i < kSilent; ++i) ASSERT_NO_FATAL_FAILURE(ConnectSilentClient());
    ASSERT_TRUE(Eventually([&] { return server.GetOpenConnections() == kSilent; }))
        << server.GetOpenConnections() << " of " << kSilent << " silent connections taken";

    EXPECT_EQ(UnansweredOf(20), 0) << "with " << kSilent << " silent connections held";
    for (int i = 0; i < kAsking; ++i) ASSERT_TRUE(silent[i]->Send(kHonestRequest));
    for (int i = 0; i < kAsking; ++i) {
        std::string answer = silent[i]->ReadAll(30000);
        EXPECT_TRUE(IsHonestAnswer(answer))
            << "silent client " << i << ": " << answer.substr(0, 200);
    }
    EXPECT_EQ(server.GetOpenConnections(), kSilent - kAsking);

    for (auto& client : silent) client->ResetOnClose();
    silent.clear();
    ExpectRecovered();
}

// Silent clients beyond the waiting room's size crowd out only one another: the one nearest
// its limit is closed, unanswered, for each newcomer.
TEST_F(HostileClientTest, AFullWaitingRoomClosesTheOldestSilentClientForANewOne) {
    constexpr int kRoom = 10;
    constexpr int kSilent = 30;
    server.Limits().waitingRoomCap = kRoom;
    // Taken at once, so that they wait in the order they came in.
    server.Limits().acceptDeferralMs = 0;
    LimitsLongerThanTheTest();
    StartAndSettle();

    for (int i = 0; i < kSilent; ++i) {
        ASSERT_NO_FATAL_FAILURE(ConnectSilentClient());
        if (i < kRoom) {
            ASSERT_TRUE(Eventually([&] { return server.GetOpenConnections() == i + 1; }))
                << server.GetOpenConnections() << " open after client " << i;
        } else {
            EXPECT_TRUE(silent[i - kRoom]->ClosedWithoutAnswer(30000))
                << "client " << i - kRoom << " was not crowded out by client " << i;
        }
    }
    EXPECT_EQ(server.GetOpenConnections(), kRoom);
    for (int i = kSilent - kRoom; i < kSilent; ++i) {
        ASSERT_TRUE(silent[i]->Send(kHonestRequest));
        std::string answer = silent[i]->ReadAll(30000);
        EXPECT_TRUE(IsHonestAnswer(answer))
            << "waiting client " << i << ": " << answer.substr(0, 200);
    }
    silent.clear();
    ExpectRecovered();
}

// Clients that send half a head and close their sending side can never finish it: each
// connection ends as soon as the close arrives, so a burst of them, more than the connection
// cap, leaves honest clients served long before the limits could free a place.
TEST_F(HostileClientTest, ABurstOfHalfClosedUnfinishedHeadsLeavesHonestClientsServed) {
    constexpr int kClients = 5000;
    // Descriptors: the server's end of each connection until it has seen the close.
    ASSERT_TRUE(EnsureDescriptorLimit(kClients + 1024))
        << "the descriptor limit is too low for this test";
    ASSERT_GT(kClients, server.Limits().connectionCap) << "the burst must be able to fill the cap";
    // Only the clients' close may end their connections within the test's patience.
    server.GetSettings().requestTimeoutMs = 120000;
    server.Limits().headDeadlineMs = 120000;
    StartAndSettle();
    const std::string logBefore = Log();

    // As the attacker would: no socket kept open, so the burst costs the client nothing.
    int connected = 0;
    for (int i = 0; i < kClients; ++i) {
        int fd = ConnectToLoopback(Port());
        if (fd == -1) continue;
        connected += SendAll(fd, "GET /index.html HTTP/1.0\r\n");
        shutdown(fd, SHUT_WR);
        close(fd);
    }
    EXPECT_EQ(connected, kClients);

    std::string answer = Get(kHonestRequest);
    EXPECT_TRUE(IsHonestAnswer(answer)) << answer.substr(0, 200);
    ExpectRecovered();
    // Only the honest requests were answered and logged.
    EXPECT_EQ(CountOccurrences(Log().substr(logBefore.size()), "\r\n"), 2u);
}

TEST_F(HostileClientTest, DripFedHeadsAreClosedAtTheHeadDeadline) {
    constexpr int kClients = 20;
    // One byte every 300 ms keeps each client inside the 10 s inactivity limit for ever; the
    // head deadline is shortened from its 30 s so that the test need not wait that long.
    constexpr auto kDrip = milliseconds(300);
    server.Limits().headDeadlineMs = 3000;
    StartAndSettle();
    const std::string logBefore = Log();
    const std::string head =
        "GET /index.html HTTP/1.0\r\nUser-Agent: " + std::string(200, 'd') + "\r\n\r\n";

    struct Drip {
        int fd = -1;
        Clock::time_point connected;
        size_t sent = 0;
        std::optional<Clock::duration> closedAfter;
        bool answered = false;
    };
    std::vector<Drip> drips(kClients);
    for (Drip& drip : drips) {
        drip.connected = Clock::now();
        drip.fd = ConnectToLoopback(Port());
        ASSERT_NE(drip.fd, -1);
    }

    int honestAnswers = 0, honestRequests = 0;
    auto lastDrip = Clock::now() - kDrip;
    auto giveUp = Clock::now() + std::chrono::seconds(40);
    auto open = [&] {
        return std::any_of(drips.begin(), drips.end(),
                           [](const Drip& d) { return !d.closedAfter; });
    };
    while (open() && Clock::now() < giveUp) {
        std::vector<pollfd> entries;
        for (Drip& drip : drips) {
            if (!drip.closedAfter) entries.push_back({drip.fd, POLLIN, 0});
        }
        poll(entries.data(), entries.size(), 50);
        for (Drip& drip : drips) {
            if (drip.closedAfter) continue;
            char byte;
            ssize_t count = recv(drip.fd, &byte, 1, MSG_DONTWAIT);
            if (count == -1 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            drip.answered = count > 0;
            drip.closedAfter = Clock::now() - drip.connected;
        }
        if (Clock::now() - lastDrip < kDrip) continue;
        lastDrip = Clock::now();
        for (Drip& drip : drips) {
            if (drip.closedAfter || drip.sent >= head.size()) continue;
            if (send(drip.fd, head.data() + drip.sent, 1, MSG_NOSIGNAL) == 1) ++drip.sent;
        }
        ++honestRequests;
        honestAnswers += IsHonestAnswer(Get(kHonestRequest));
    }

    for (size_t i = 0; i < drips.size(); ++i) {
        SCOPED_TRACE("drip client " + std::to_string(i));
        ASSERT_TRUE(drips[i].closedAfter) << "still open after 40 s";
        EXPECT_FALSE(drips[i].answered);
        auto after = std::chrono::duration_cast<milliseconds>(*drips[i].closedAfter).count();
        EXPECT_GE(after, 2900) << "closed by something other than the head deadline";
        // The head cannot be complete before a minute of drips; a busy machine may be late.
        EXPECT_LE(after, 30000) << "the head deadline did not act";
        EXPECT_LT(drips[i].sent, head.size());
        close(drips[i].fd);
    }
    EXPECT_EQ(honestAnswers, honestRequests) << "honest requests went unanswered meanwhile";
    EXPECT_GE(honestRequests, 5);
    // Unanswered, so unlogged: only the honest requests' lines were added.
    EXPECT_EQ(CountOccurrences(Log().substr(logBefore.size()), "\r\n"),
              static_cast<size_t>(honestRequests));
    ExpectRecovered();
}

TEST_F(HostileClientTest, AnEndlessHeadIsAnswered400AtTheCapWithoutBeingReadWhole) {
    struct Case {
        const char* name;
        std::string start;
        std::string unit;  // repeated for ever after the start
        bool withHeaders;  // the request line that came asks for a status line and headers
    };
    const Case cases[] = {
        {"one endless header line", "GET /index.html HTTP/1.0\r\nX-Long: ", "a", true},
        {"endless header lines", "GET /index.html HTTP/1.0\r\n", "X-Header: value\r\n", true},
        {"endless request line", "GET /", "a", false},
        // A NUL ends the head at once, whatever follows.
        {"blank lines after a NUL", "GET /index.html HTTP/1.0\r\nX: "s + '\0', "\r\n\r\n", true},
    };
    const std::string page =
        ReadFileBytes(std::filesystem::path(ORVANE_SOURCE_DIR) / "res/pages/400.html");
    constexpr size_t kStream = 100u << 20;
    // Only the cap may cut these heads: the inactivity limit is put far beyond the wait.
    server.GetSettings().requestTimeoutMs = 120000;
    StartAndSettle();
    const std::string logBefore = Log();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int fd = ConnectToLoopback(Port());
        ASSERT_NE(fd, -1);
        ASSERT_TRUE(SendAll(fd, c.start));
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        std::string chunk;
        while (chunk.size() < 64 * 1024) chunk += c.unit;

        auto started = Clock::now();
        size_t sent = c.start.size();
        size_t offset = 0;
        bool cut = false, stalled = false;
        std::string answer;
        while (sent < kStream && !cut && !stalled) {
            ssize_t count = send(fd, chunk.data() + offset, chunk.size() - offset, MSG_NOSIGNAL);
            if (count > 0) {
                sent += static_cast<size_t>(count);
                offset = (offset + static_cast<size_t>(count)) % chunk.size();
                continue;
            }
            if (count == -1 && errno == EINTR) continue;
            if (count == -1 && errno != EAGAIN && errno != EWOULDBLOCK) {
                cut = true;
                break;
            }
            pollfd entry{fd, POLLOUT | POLLIN, 0};
            if (poll(&entry, 1, static_cast<int>(kPatience.count())) == 0) stalled = true;
            char bytes[4096];
            ssize_t got = recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
            if (got > 0) answer.append(bytes, static_cast<size_t>(got));
            if (got == 0 || (got == -1 && errno != EAGAIN && errno != EWOULDBLOCK)) cut = true;
        }
        auto took = Clock::now() - started;
        answer += ReadToClose(fd, 5000).bytes;
        close(fd);

        EXPECT_TRUE(cut) << (stalled ? "the server stopped reading but kept the connection"
                                     : "all of it was read");
        if (c.withHeaders) {
            EXPECT_TRUE(answer.starts_with("HTTP/1.0 400 Bad Request\r\n"))
                << answer.substr(0, 100);
            EXPECT_TRUE(answer.ends_with("\r\n\r\n" + page)) << answer.substr(0, 100);
        } else {
            EXPECT_EQ(answer, page);
        }
        // Whatever the kernel buffers hold; nothing like the whole stream.
        EXPECT_LT(sent, 16u << 20) << sent << " bytes went in before the cut";
        // Before the 30 s head deadline: the cap acted.
        EXPECT_LT(took, std::chrono::seconds(25));
    }
    // One access line for each.
    EXPECT_EQ(CountOccurrences(Log().substr(logBefore.size()), "\r\n"), std::size(cases));
    ExpectRecovered();
}

TEST_F(HostileClientTest, AThousandClientsVanishingMidTransferLeaveNothingBehind) {
    enum class Leave { beforeReading, afterTheHeaders, afterSomeOfTheBody };
    struct Way {
        const char* name;
        Leave when;
        bool reset;
    };
    const Way ways[] = {
        {"closes before reading", Leave::beforeReading, false},
        {"resets before reading", Leave::beforeReading, true},
        {"closes after the headers", Leave::afterTheHeaders, false},
        {"resets after the headers", Leave::afterTheHeaders, true},
        {"closes after 256 KiB", Leave::afterSomeOfTheBody, false},
        {"resets after 256 KiB", Leave::afterSomeOfTheBody, true},
    };
    constexpr int kClients = 1000;
    constexpr int kWave = 50;
    constexpr size_t kFileSize = 10u << 20;
    const std::string content = PatternBytes(kFileSize, 3);
    dir.Write("www/big.bin", content);
    ASSERT_TRUE(EnsureDescriptorLimit(4 * kWave + 256));
    StartAndSettle();
    const std::string logBefore = Log();

    struct Outcome {
        bool connected = false;
        bool sawStatus = false;
        bool bodyIsPrefix = true;
        bool announcedWholeFile = true;
        std::string failure;
    };
    std::vector<Outcome> outcomes(kClients);
    auto runClient = [&](int index) {
        const Way& way = ways[index % std::size(ways)];
        Outcome& outcome = outcomes[index];
        int fd = ConnectToLoopback(Port());
        if (fd == -1) return;
        outcome.connected = true;
        if (!SendAll(fd, "GET /big.bin HTTP/1.0\r\n\r\n")) outcome.failure = "request not sent";
        if (way.when != Leave::beforeReading) {
            size_t want = way.when == Leave::afterSomeOfTheBody ? (256u << 10) : 0;
            ReadResult read = ReadUntil(
                fd,
                [&](const std::string& bytes) {
                    size_t blank = bytes.find("\r\n\r\n");
                    return blank != std::string::npos && bytes.size() - blank - 4 >= want;
                },
                20000);
            size_t blank = read.bytes.find("\r\n\r\n");
            outcome.sawStatus = read.bytes.starts_with("HTTP/1.0 200 OK\r\n");
            if (blank == std::string::npos) {
                outcome.failure = "no whole head: " + read.bytes.substr(0, 100);
            } else {
                outcome.announcedWholeFile =
                    ContentLength(read.bytes.substr(0, blank + 2)) == kFileSize;
                std::string_view body = std::string_view(read.bytes).substr(blank + 4);
                outcome.bodyIsPrefix = content.compare(0, body.size(), body) == 0;
            }
        }
        if (way.reset) {
            CloseWithReset(fd);
        } else {
            close(fd);
        }
    };
    for (int first = 0; first < kClients; first += kWave) {
        std::vector<std::thread> wave;
        for (int i = first; i < std::min(first + kWave, kClients); ++i)
            wave.emplace_back(runClient, i);
        for (auto& thread : wave) thread.join();
    }

    int sawStatus = 0;
    for (int i = 0; i < kClients; ++i) {
        SCOPED_TRACE(std::string("client ") + std::to_string(i) + ", which " +
                     ways[i % std::size(ways)].name);
        const Outcome& outcome = outcomes[i];
        ASSERT_TRUE(outcome.connected);
        EXPECT_EQ(outcome.failure, "");
        EXPECT_TRUE(outcome.bodyIsPrefix);
        EXPECT_TRUE(outcome.announcedWholeFile);
        if (ways[i % std::size(ways)].when != Leave::beforeReading) {
            EXPECT_TRUE(outcome.sawStatus);
        }
        sawStatus += outcome.sawStatus;
    }
    ExpectRecovered();
    // Every answer that was begun is logged once; one that a reset beat to the head may not be.
    size_t logged =
        CountOccurrences(Log().substr(logBefore.size()), "\"GET /big.bin HTTP/1.0\"\r\n");
    EXPECT_GE(logged, static_cast<size_t>(sawStatus));
    EXPECT_LE(logged, static_cast<size_t>(kClients));
}

TEST_F(HostileClientTest, AFileChangedWhileSentKeepsItsAnnouncedBytes) {
    enum class Change { deleted, replaced, truncated, grown };
    struct Case {
        const char* name;
        Change change;
    };
    const Case cases[] = {
        {"deleted", Change::deleted},
        {"replaced by a rename", Change::replaced},
        {"truncated", Change::truncated},
        {"grown", Change::grown},
    };
    constexpr size_t kSize = 8u << 20;
    constexpr size_t kTruncatedSize = 2u << 20;
    StartAndSettle();
    const std::string logBefore = Log();

    unsigned seed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string original = PatternBytes(kSize, ++seed);
        const std::filesystem::path file = dir.Write("www/moving.bin", original);

        // A small receive window, so the server is still sending when the file changes.
        int fd = ConnectToLoopback(Port(), 4096);
        ASSERT_NE(fd, -1);
        ASSERT_TRUE(SendAll(fd, "GET /moving.bin HTTP/1.0\r\n\r\n"));
        ReadResult head = ReadUntil(
            fd,
            [](const std::string& bytes) { return bytes.find("\r\n\r\n") != std::string::npos; },
            5000);
        size_t blank = head.bytes.find("\r\n\r\n");
        ASSERT_NE(blank, std::string::npos) << head.bytes.substr(0, 200);
        ASSERT_EQ(ContentLength(head.bytes.substr(0, blank + 2)), kSize);
        // The change must come while the server is blocked in its send, every buffer full.
        const int serverEnd = ServerEndOf(fd);
        ASSERT_NE(serverEnd, -1);
        ASSERT_TRUE(Eventually([&] { return SendWouldBlock(serverEnd); }))
            << "the server never filled the buffers";

        switch (c.change) {
            case Change::deleted:
                std::filesystem::remove(file);
                break;
            case Change::replaced: {
                auto fresh = dir.Write("www/moving.new", PatternBytes(kSize / 2, 200));
                std::filesystem::rename(fresh, file);
                break;
            }
            case Change::truncated:
                std::filesystem::resize_file(file, kTruncatedSize);
                break;
            case Change::grown:
                std::filesystem::resize_file(file, kSize + (1u << 20));
                break;
        }
        int roomy = 1 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &roomy, sizeof roomy);
        ReadResult rest = ReadToClose(fd, 30000);
        close(fd);

        EXPECT_TRUE(rest.closed) << "the connection was not ended";
        std::string body = head.bytes.substr(blank + 4) + rest.bytes;
        if (c.change == Change::truncated) {
            // An exact prefix: what was sent before the cut, then the close.
            EXPECT_GE(body.size(), kTruncatedSize);
            EXPECT_LT(body.size(), kSize);
            EXPECT_EQ(original.compare(0, body.size(), body), 0) << "not a prefix of the original";
        } else {
            EXPECT_EQ(body.size(), kSize);
            EXPECT_TRUE(body == original) << "the body differs from the file as it was";
        }
    }
    EXPECT_EQ(CountOccurrences(Log().substr(logBefore.size()), "\"GET /moving.bin HTTP/1.0\"\r\n"),
              std::size(cases));
    ExpectRecovered();
}

TEST_F(HostileClientTest, ClientsThatStopReadingAreCutOffAtTheSendDeadline) {
    constexpr size_t kClients = 5;
    constexpr size_t kFileSize = 10u << 20;
    const std::string content = PatternBytes(kFileSize, 9);
    dir.Write("www/10m.bin", content);
    // Shortened from 60 s.
    server.Limits().sendDeadlineMs = 1000;
    StartAndSettle();
    const std::string logBefore = Log();

    // Small receive buffers, and not a byte read while the server sends.
    std::vector<int> clients;
    for (size_t i = 0; i < kClients; ++i) {
        int fd = ConnectToLoopback(Port(), 4096);
        ASSERT_NE(fd, -1);
        ASSERT_TRUE(SendAll(fd, "GET /10m.bin HTTP/1.0\r\n\r\n"));
        clients.push_back(fd);
    }
    // An answer is logged when its sending has ended.
    auto logged = [&] {
        return CountOccurrences(Log().substr(logBefore.size()), "\"GET /10m.bin HTTP/1.0\"\r\n");
    };
    EXPECT_TRUE(Eventually([&] {
        return logged() == kClients && server.GetOpenConnections() == 0;
    })) << logged()
        << " answers ended, " << server.GetOpenConnections()
        << " connections still held by clients that do not read";

    for (int fd : clients) {
        SCOPED_TRACE("client on descriptor " + std::to_string(fd));
        // What the buffers still hold comes faster through a wide window.
        int roomy = 1 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &roomy, sizeof roomy);
        ReadResult read = ReadToClose(fd, 30000);
        close(fd);
        EXPECT_TRUE(read.closed);
        EXPECT_TRUE(read.bytes.starts_with("HTTP/1.0 200 OK\r\n"));
        size_t blank = read.bytes.find("\r\n\r\n");
        ASSERT_NE(blank, std::string::npos);
        std::string_view body = std::string_view(read.bytes).substr(blank + 4);
        EXPECT_LT(body.size(), kFileSize) << "the whole file went out";
        EXPECT_EQ(content.compare(0, body.size(), body), 0) << "not a prefix of the file";
    }
    // Each answer is logged once, cut short or not.
    EXPECT_EQ(logged(), static_cast<size_t>(kClients));
    ExpectRecovered();
}

TEST_F(HostileClientTest, AtTheConnectionCapNewClientsWaitUntilOneEnds) {
    constexpr int kCap = 4;
    server.Limits().connectionCap = kCap;
    server.GetSettings().requestTimeoutMs = 60000;
    StartAndSettle();

    // Half a head holds a thread until the rest comes (a silent client would wait without
    // one).
    auto stalledClient = [&] {
        auto client = std::make_unique<RawClient>(Port());
        EXPECT_TRUE(client->Send("GET /index.html HTTP/1.0\r\n"));
        return client;
    };
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < kCap; ++i) idle.push_back(stalledClient());
    ASSERT_TRUE(Eventually([&] { return server.GetOpenConnections() == kCap; }));

    {
        RawClient waiting(Port());
        ASSERT_TRUE(waiting.Connected()) << "the kernel's queue takes it";
        ASSERT_TRUE(waiting.Send(kHonestRequest));
        pollfd entry{waiting.Descriptor(), POLLIN, 0};
        EXPECT_EQ(poll(&entry, 1, 500), 0) << "served beyond the cap";
        EXPECT_EQ(server.GetOpenConnections(), kCap);

        idle.back()->ResetOnClose();
        idle.pop_back();
        // Answered well before the others' inactivity limit could free a place.
        std::string answer = waiting.ReadAll(30000);
        EXPECT_TRUE(IsHonestAnswer(answer)) << answer.substr(0, 200);
    }
    {
        // Stop still returns promptly with the cap reached and a client queued behind it.
        idle.push_back(stalledClient());
        ASSERT_TRUE(Eventually([&] { return server.GetOpenConnections() == kCap; }));
        RawClient queued(Port());
        std::this_thread::sleep_for(milliseconds(300));
        EXPECT_EQ(server.GetOpenConnections(), kCap) << "a client was taken beyond the cap";
        // Stop does not wait for the connections, which would hold it for a minute.
        auto stopping = Clock::now();
        server.Stop();
        EXPECT_LT(Clock::now() - stopping, std::chrono::seconds(20));
    }
    idle.clear();
    StartServer();
    ExpectRecovered();
}

TEST_F(HostileClientTest, StopAndStartAHundredTimesUnderLoad) {
    constexpr int kCycles = 100;
    constexpr int kLoaders = 4;
    StartAndSettle();
    // Every start binds the same port again while old connections sit in TIME_WAIT.
    server.GetSettings().port = Port();
    const uint16_t port = Port();

    std::atomic<bool> done{false};
    std::atomic<int> answered{0}, refused{0}, broken{0};
    std::vector<std::thread> loaders;
    for (int i = 0; i < kLoaders; ++i) {
        loaders.emplace_back([&] {
            while (!done.load()) {
                std::string answer = Exchange(port, kHonestRequest);
                if (answer.empty()) {
                    ++refused;  // the listener was closed, or closed the queue it held
                } else if (IsHonestAnswer(answer)) {
                    ++answered;
                } else {
                    ++broken;
                }
            }
        });
    }

    int failedStarts = 0;
    Clock::duration longestStop{};
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        std::this_thread::sleep_for(milliseconds(10));
        auto stopping = Clock::now();
        server.Stop();
        longestStop = std::max(longestStop, Clock::now() - stopping);
        if (server.Start() != 1) ++failedStarts;
    }
    // Each listener logs its start after Start has returned: wait for the last one's line.
    EXPECT_TRUE(Eventually([&] {
        return CountOccurrences(Log(), "Orvane started successfully...\r\n") ==
               static_cast<size_t>(kCycles + 1);
    }));
    // The load must be served after the last start too.
    const int answeredBefore = answered.load();
    EXPECT_TRUE(Eventually([&] { return answered.load() > answeredBefore; }))
        << "nothing was answered after the last start";
    done = true;
    for (auto& loader : loaders) loader.join();

    EXPECT_EQ(failedStarts, 0) << Log().substr(Log().size() > 2000 ? Log().size() - 2000 : 0);
    // How long a stop takes is measured in bench/; here, that none hangs.
    EXPECT_LT(longestStop, std::chrono::seconds(10));
    EXPECT_EQ(broken.load(), 0) << "answers were cut short or garbled";
    EXPECT_GT(answered.load(), kCycles) << "the load was hardly served";
    EXPECT_EQ(Port(), port);
    const std::string log = Log();
    EXPECT_EQ(CountOccurrences(log, "Orvane started successfully...\r\n"),
              static_cast<size_t>(kCycles + 1));
    EXPECT_EQ(CountOccurrences(log, "Orvane stopped\r\n"), static_cast<size_t>(kCycles));
    std::printf("%d stops and starts: %d answered, %d refused; longest stop %.1f ms\n", kCycles,
                answered.load(), refused.load(),
                std::chrono::duration<double, std::milli>(longestStop).count());
    ExpectRecovered();
}

}  // namespace
}  // namespace orvane::test
