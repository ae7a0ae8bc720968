// The socket wrapper over real loopback sockets.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "net/CTcpSocket.h"

namespace orvane {
namespace {

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A listening wrapper and one accepted connection with its client end.
struct Pair {
    CTcpSocket listener;
    CTcpSocket server;
    int client = -1;

    Pair() {
        EXPECT_TRUE(listener.Create());
        EXPECT_TRUE(listener.Bind(Loopback(0)));
        EXPECT_TRUE(listener.Listen());
        client = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = Loopback(listener.LocalPort());
        EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        int handle = -1;
        sockaddr_in peer{};
        EXPECT_TRUE(listener.Accept(handle, peer));
        EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
        server.Attach(handle);
    }
    ~Pair() {
        if (client != -1) close(client);
    }
};

// A thread that reads `socket` into `received` until the peer closes; join it before looking.
std::thread ReadUntilClosed(int socket, std::string& received) {
    return std::thread([socket, &received] {
        char buffer[65536];
        ssize_t count;
        while ((count = recv(socket, buffer, sizeof buffer, 0)) > 0) received.append(buffer, count);
    });
}

TEST(CTcpSocket, NewAndClosedWrappersHoldNothing) {
    CTcpSocket socket;
    EXPECT_EQ(socket.Handle(), -1);
    socket.Close();
    EXPECT_TRUE(socket.Create());
    EXPECT_NE(socket.Handle(), -1);
    socket.Close();
    EXPECT_EQ(socket.Handle(), -1);
    socket.Close();
    EXPECT_EQ(socket.Handle(), -1);
}

TEST(CTcpSocket, WaitReadableReportsDataAndThePeersClose) {
    Pair pair;
    bool readable = true;
    ASSERT_TRUE(pair.server.WaitReadable(readable, 0));
    EXPECT_FALSE(readable);

    ASSERT_EQ(send(pair.client, "hi", 2, 0), 2);
    ASSERT_TRUE(pair.server.WaitReadable(readable, 1000));
    EXPECT_TRUE(readable);
    char buffer[8];
    EXPECT_EQ(pair.server.Receive(buffer, sizeof buffer), 2);

    shutdown(pair.client, SHUT_WR);
    ASSERT_TRUE(pair.server.WaitReadable(readable, 1000));
    EXPECT_TRUE(readable);
    EXPECT_EQ(pair.server.Receive(buffer, sizeof buffer), 0);
    EXPECT_EQ(pair.server.Receive(buffer, sizeof buffer), 0);
}

TEST(CTcpSocket, SendDeliversEveryByteOfALargeBuffer) {
    Pair pair;
    // Far more than the socket buffers hold: the send must continue after partial counts.
    std::string payload(8 * 1024 * 1024, '\0');
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7);
    std::string received;
    std::thread reader = ReadUntilClosed(pair.client, received);
    EXPECT_TRUE(pair.server.Send(payload.data(), static_cast<int64_t>(payload.size())));
    pair.server.Close();
    reader.join();
    EXPECT_EQ(received, payload);
}

TEST(CTcpSocket, SendFailsAfterTheDeadlineWhenThePeerStopsReading) {
    Pair pair;
    ASSERT_TRUE(pair.server.SetSendDeadline(200));
    std::string payload(64 * 1024 * 1024, 'x');
    EXPECT_FALSE(pair.server.Send(payload.data(), static_cast<int64_t>(payload.size())));
}

TEST(CTcpSocket, SendingAFileFailsAfterTheDeadlineWhenThePeerStopsReading) {
    Pair pair;
    ASSERT_TRUE(pair.server.SetSendDeadline(200));
    // Far more than the socket buffers hold; a sparse file costs nothing.
    char name[] = "/tmp/orvane-sendfile-XXXXXX";
    int file = mkstemp(name);
    ASSERT_NE(file, -1);
    unlink(name);
    constexpr int64_t kSize = int64_t{256} << 20;
    ASSERT_EQ(ftruncate(file, kSize), 0);
    int64_t sent = pair.server.SendFileBytes(file, 0, kSize);
    close(file);
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, kSize);
}

// The head and exactly the asked length of the file, whichever way the file goes out: read
// and sent with the head (small files) or through sendfile after it. A file shorter than
// asked ends the answer short, and the count says how much of it went.
TEST(CTcpSocket, SendHeadAndFileDeliversTheHeadThenTheFileBytes) {
    struct Case {
        int64_t fileBytes;
        int64_t asked;
    };
    const Case cases[] = {
        {0, 0},
        {1024, 1024},
        {16 * 1024, 16 * 1024},
        {16 * 1024 + 1, 16 * 1024 + 1},
        {3 << 20, 3 << 20},
        {1024, 512},
        {512, 1024},
        {3 << 20, (3 << 20) + 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.fileBytes << " bytes on file, " << c.asked << " asked");
        std::string content(static_cast<size_t>(c.fileBytes), '\0');
        for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 251);
        char name[] = "/tmp/orvane-headfile-XXXXXX";
        int file = mkstemp(name);
        ASSERT_NE(file, -1);
        unlink(name);
        ASSERT_EQ(write(file, content.data(), content.size()),
                  static_cast<ssize_t>(content.size()));

        Pair pair;
        std::string received;
        std::thread reader = ReadUntilClosed(pair.client, received);
        const std::string head = "HTTP/1.0 200 OK\r\n\r\n";
        int64_t sent = pair.server.SendHeadAndFile(head, file, c.asked);
        pair.server.Close();
        reader.join();
        close(file);

        const int64_t expected = std::min(c.fileBytes, c.asked);
        EXPECT_EQ(sent, expected);
        EXPECT_EQ(received, head + content.substr(0, static_cast<size_t>(expected)));
    }
}

TEST(CTcpSocket, AcceptFailureStoresMinusOne) {
    CTcpSocket listener;
    ASSERT_TRUE(listener.Create());
    ASSERT_TRUE(listener.Bind(Loopback(0)));
    ASSERT_TRUE(listener.Listen());
    ASSERT_TRUE(listener.SetNonBlocking());
    int handle = 123;
    sockaddr_in peer{};
    EXPECT_FALSE(listener.Accept(handle, peer));
    EXPECT_EQ(handle, -1);
}

}  // namespace
}  // namespace orvane
