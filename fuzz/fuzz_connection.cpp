// A whole connection: the input arrives over a socketpair in several writes, the way a head
// comes off the network in pieces, and the answer is read to the server's close.

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "net/CTcpSocket.h"
#include "platform/CodePage.h"
#include "server/CHttpClient.h"
#include "server/CHttpServer.h"
#include "server/RequestReader.h"
#include "settings/AliasEntry.h"

namespace {

using namespace orvane;

// A connection still waiting out an unfinished head is not waited for, but no more than
// this many may be left behind at once.
constexpr size_t kMaxLingering = 128;
constexpr int kAnswerLimitMs = 10000;

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path MakeWebFolder() {
    char pattern[] = "/tmp/orvane-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    std::filesystem::path root(pattern);
    std::filesystem::path www = root / "www";
    WriteFile(www / "index.html", "<p>index</p>");
    WriteFile(www / "a.txt", "plain text");
    WriteFile(www / "sub" / "index.htm", "<p>sub</p>");
    WriteFile(www / "\xc3\xa9t\xc3\xa9.html", "summer");
    // Bigger than the socketpair's buffers, so the server blocks in its send while we write.
    WriteFile(www / "big.bin", std::string(512 * 1024, 'b'));
    mkfifo((www / "fifo").c_str(), 0600);
    std::filesystem::create_symlink("a.txt", www / "link.txt");
    return root;
}

// Removed after the server, which waits for its connection threads as it goes.
struct WebFolder {
    WebFolder() : root(MakeWebFolder()) {}
    ~WebFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::filesystem::path root;
};

struct Harness {
    Harness() : server(Utf8ToWide((folder.root / "settings.dat").string())) {
        auto& settings = server.GetSettings();
        settings.requestTimeoutMs = 100;
        settings.aliases.SetSize(0);
        settings.aliases.Add(MakeAliasEntry(u"/", Utf8ToWide((folder.root / "www").string())));
        settings.aliases.Add(
            MakeAliasEntry(u"/pub/", Utf8ToWide((folder.root / "www" / "sub").string())));
        settings.PublishAliases();
    }
    ~Harness() {
        while (!connections.empty()) JoinOldest();
    }

    // Serves one end of a socketpair on a thread of its own, as an accepting thread would.
    void Serve(int handle) {
        while (connections.size() >= kMaxLingering) JoinOldest();
        for (auto it = connections.begin(); it != connections.end();) {
            if (it->ended->load()) {
                it->thread.join();
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
        auto ended = std::make_shared<std::atomic<bool>>(false);
        connections.push_back({std::thread([this, handle, ended] {
                                   sockaddr_in peer{};
                                   peer.sin_family = AF_INET;
                                   peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                                   auto* client = new CHttpClient;
                                   client->server = &server;
                                   client->StartConnection(handle, peer);
                                   delete client;
                                   ended->store(true);
                               }),
                               ended});
    }

    void JoinOldest() {
        connections.front().thread.join();
        connections.pop_front();
    }

    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    WebFolder folder;
    CHttpServer server;
    std::deque<Connection> connections;
};

Harness& GetHarness() {
    static Harness harness;
    return harness;
}

// The answer's framing: headers end with a blank line and the body has the announced length
// (or none, for HEAD).
void CheckAnswer(const std::string& answer) {
    if (!answer.starts_with("HTTP/1.0 ")) return;
    size_t blank = answer.find("\r\n\r\n");
    if (blank == std::string::npos) std::abort();
    std::string head = answer.substr(0, blank + 2);
    size_t field = head.find("\r\nContent-Length: ");
    if (field == std::string::npos) std::abort();
    unsigned long long length = std::strtoull(head.c_str() + field + 18, nullptr, 10);
    size_t body = answer.size() - blank - 4;
    if (body != 0 && body != length) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Harness& harness = GetHarness();
    std::string_view input(reinterpret_cast<const char*>(data), size);

    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
    harness.Serve(pair[1]);
    const int fd = pair[0];
    fcntl(fd, F_SETFL, O_NONBLOCK);

    // Whether the server will answer, or give up at once, rather than wait for more of an
    // unfinished head: a complete head within the cap, or more bytes than the cap.
    const size_t readLimit = EngineLimits{}.maxHeadBytes + 4;
    const bool ends = FindHeadEnd(input.substr(0, readLimit)).at != std::string_view::npos ||
                      input.size() >= readLimit;

    std::vector<size_t> cuts = {1, size / 3, 2 * size / 3, size};
    std::string answer;
    bool closed = false;
    size_t sent = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerLimitMs);
    auto readSome = [&] {
        char buffer[65536];
        for (;;) {
            ssize_t count = recv(fd, buffer, sizeof buffer, 0);
            if (count > 0) {
                answer.append(buffer, static_cast<size_t>(count));
                continue;
            }
            if (count == 0 || (errno != EAGAIN && errno != EINTR)) closed = true;
            return;
        }
    };
    for (size_t cut : cuts) {
        if (cut > size || cut < sent) continue;
        // A short pause between pieces, so that the reader sees them one at a time.
        if (sent != 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
        while (sent < cut && !closed) {
            ssize_t count = send(fd, input.data() + sent, cut - sent, MSG_NOSIGNAL);
            if (count > 0) {
                sent += static_cast<size_t>(count);
                continue;
            }
            if (count == -1 && errno != EAGAIN && errno != EINTR) break;
            // The server answers while we still write: take its bytes so it can go on.
            pollfd entry{fd, POLLIN | POLLOUT, 0};
            poll(&entry, 1, 100);
            readSome();
            if (std::chrono::steady_clock::now() > deadline) std::abort();
        }
    }
    shutdown(fd, SHUT_WR);

    if (ends) {
        while (!closed) {
            pollfd entry{fd, POLLIN, 0};
            poll(&entry, 1, 100);
            readSome();
            if (std::chrono::steady_clock::now() > deadline) {
                std::fprintf(stderr, "the connection was not closed within %d ms\n",
                             kAnswerLimitMs);
                std::abort();
            }
        }
        CheckAnswer(answer);
    }
    close(fd);
    return 0;
}
