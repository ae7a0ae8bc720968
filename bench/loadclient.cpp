// HTTP/1.0 load client for the benchmark: one request per connection, 127.0.0.1 only.
//
//   loadclient latency PORT[,PORT...] PATH COUNT one request at a time, timed; several
//                                                servers are taken in turn
//   loadclient fetch   PORT PATH COUNT           downloads one after another, MiB/s
//   loadclient hold    PORT COUNT SECONDS        opens idle connections and keeps them
//   loadclient rate    PORT PATH RATE SECONDS    requests started at a steady rate
//
// Results go to standard output as key=value lines, for the script to pick up.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Converts a steady-clock interval to microseconds as a double, so sub-microsecond parts are kept;
// every timing figure this client prints goes through it.
double MicrosSince(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::micro>(end - start).count();
}

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A minimal HTTP/1.0 GET with no keep-alive, so the server is expected to close after answering;
// OneRequest and Rate both rely on that close to find the end of the body.
std::string RequestFor(const char* path) {
    return std::string("GET ") + path +
           " HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: orvane-bench\r\nAccept: */*\r\n\r\n";
}

// Loops because send may take only part of the buffer. EINTR retries the call. A zero return or
// any other error gives false. MSG_NOSIGNAL turns a peer that has closed into an error return
// instead of SIGPIPE.
bool SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n == -1 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Checks only the fixed positions of a status line: bytes 0 to 6 must be "HTTP/1." and bytes 9 to
// 11 "200". Byte 7, the minor version, and byte 8 are not examined, and at least 12 bytes are
// required.
bool IsOkStatus(const char* head, size_t length) {
    // "HTTP/1.x 200"
    return length >= 12 && std::memcmp(head, "HTTP/1.", 7) == 0 &&
           std::memcmp(head + 9, "200", 3) == 0;
}

double Percentile(std::vector<double>& values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// One blocking request: connect, send, read until the server closes. Returns the body bytes
// (everything after the blank line), or -1 on failure or a status other than 200.
long long OneRequest(const sockaddr_in& address, const std::string& request,
                     std::vector<char>& buffer) {
    // Blocking socket with no timeouts, so a server that never answers or never closes stalls this
    // call indefinitely.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd == -1) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == -1 ||
        !SendAll(fd, request)) {
        close(fd);
        return -1;
    }
    long long total = 0;
    long long headEnd = -1;
    bool ok = false;
    std::string head;
    for (;;) {
        // The body is not kept. Each read overwrites the buffer, and only the head and byte counts
        // survive.
        ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n == -1 && errno == EINTR) continue;
        if (n <= 0) {
            // A read error after a complete 200 head still counts as a failed request.
            if (n < 0) ok = false;
            break;
        }
        if (headEnd < 0) {
            // At most 4096 bytes of each read are added to the head text, which is enough to hold
            // the blank line when it falls early in that read.
            head.append(buffer.data(), static_cast<size_t>(std::min<ssize_t>(n, 4096)));
            size_t end = head.find("\r\n\r\n");
            if (end != std::string::npos) {
                headEnd = static_cast<long long>(end + 4);
                // headEnd counts the head plus the blank line's four bytes, so that total minus
                // headEnd below is the body length.
                ok = IsOkStatus(head.data(), head.size());
            } else if (head.size() > 16384) {
                // A head over 16 KiB without a blank line ends the request, which then returns -1
                // because headEnd is still unset.
                break;
            }
        }
        // total counts every received byte, head included.
        total += n;
    }
    close(fd);
    if (!ok || headEnd < 0) return -1;
    return total - headEnd;
}

// One server, or several taken in turn request by request: a drift in the machine's load
// then falls on all of them alike. With several, each figure's key ends in "@PORT".
int Latency(const std::vector<int>& ports, const char* path, int count) {
    const std::string request = RequestFor(path);
    std::vector<char> buffer(64 * 1024);
    std::vector<sockaddr_in> addresses;
    for (int port : ports) addresses.push_back(Loopback(port));
    // Untimed warm-up rounds whose results are discarded: count/10 of them, at most 200. For count
    // 1000 that is 100 rounds over every server; for count 5000 it is 200.
    for (int i = 0; i < std::min(count / 10, 200); ++i) {
        for (const sockaddr_in& address : addresses) OneRequest(address, request, buffer);
    }

    std::vector<std::vector<double>> micros(ports.size());
    for (auto& samples : micros) samples.reserve(static_cast<size_t>(count));
    std::vector<int> errors(ports.size(), 0);
    for (int i = 0; i < count; ++i) {
        // Servers are interleaved within each round rather than measured one after another.
        for (size_t server = 0; server < addresses.size(); ++server) {
            auto start = Clock::now();
            long long body = OneRequest(addresses[server], request, buffer);
            auto end = Clock::now();
            if (body < 0) {
                ++errors[server];
                // Failed requests are counted but not timed, so the timing figures cover successes
                // only.
                continue;
            }
            micros[server].push_back(MicrosSince(start, end));
        }
    }
    int failed = 0;
    for (size_t server = 0; server < ports.size(); ++server) {
        std::vector<double>& samples = micros[server];
        // With a single port the keys carry no suffix; with several, "@8081" and the like is
        // appended.
        const std::string key = ports.size() == 1
                                    ? std::string()
                                    : std::string("@").append(std::to_string(ports[server]));
        double mean = 0;
        for (double m : samples) mean += m;
        if (!samples.empty()) mean /= static_cast<double>(samples.size());
        std::printf("requests%s=%zu\nerrors%s=%d\nmean_us%s=%.1f\n", key.c_str(), samples.size(),
                    key.c_str(), errors[server], key.c_str(), mean);
        // This call sorts samples, and the max_us line below depends on that by reading back().
        std::printf("median_us%s=%.1f\n", key.c_str(), Percentile(samples, 0.5));
        std::printf("p99_us%s=%.1f\n", key.c_str(), Percentile(samples, 0.99));
        std::printf("max_us%s=%.1f\n", key.c_str(), samples.empty() ? 0.0 : samples.back());
        failed += errors[server];
    }
    // Nonzero if any request to any server failed.
    return failed == 0 ? 0 : 1;
}

int Fetch(int port, const char* path, int count) {
    const sockaddr_in address = Loopback(port);
    const std::string request = RequestFor(path);
    std::vector<char> buffer(1 << 20);
    // The result of this first request is ignored, and it falls before the clock starts.
    OneRequest(address, request, buffer);  // brings the file into the page cache
    long long bytes = 0;
    int errors = 0;
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        long long body = OneRequest(address, request, buffer);
        if (body < 0) {
            ++errors;
        } else {
            bytes += body;
        }
    }
    // The elapsed time covers only the timed loop, counted failures included.
    double seconds = MicrosSince(start, Clock::now()) / 1e6;
    std::printf("downloads=%d\nerrors=%d\nbody_bytes=%lld\nseconds=%.3f\n", count - errors, errors,
                bytes, seconds);
    // Body bytes divided by 1,048,576 and by elapsed seconds; failed downloads add no bytes but do
    // add time.
    std::printf("mib_per_s=%.1f\n", static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds);
    return errors == 0 ? 0 : 1;
}

// Written only by the signal handler and read by Hold's waiting loop. sig_atomic_t and volatile
// make that access valid from a handler.
volatile sig_atomic_t stopHolding = 0;
void OnStopSignal(int) {
    stopHolding = 1;
}

// Opens COUNT connections that never send a byte, reports "ready", and keeps them until
// SECONDS pass or SIGTERM/SIGINT arrives; then reports how many the server still had open.
// The connects go out at once and "opened" counts those the kernel completed within
// kOpenBudget: a server whose listen queue is full leaves the rest waiting for a retry, and
// the measurement goes on without them (they stay pending and may still complete).
int Hold(int port, int count, double seconds) {
    // The handlers are installed before any socket opens, so SIGTERM or SIGINT from the script
    // ends the hold instead of killing the process and losing the report.
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    constexpr auto kOpenBudget = std::chrono::seconds(3);
    const sockaddr_in address = Loopback(port);
    std::vector<int> sockets;
    std::vector<pollfd> pending;
    sockets.reserve(static_cast<size_t>(count));
    auto start = Clock::now();
    // Non-blocking connects all go out first. The first socket or connect failure other than
    // EINPROGRESS stops creating more, which makes the exit status 1 below.
    for (int i = 0; i < count; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd == -1) break;
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == -1 &&
            errno != EINPROGRESS) {
            close(fd);
            break;
        }
        sockets.push_back(fd);
        pending.push_back({fd, POLLOUT, 0});
    }
    size_t opened = 0;
    const auto openDeadline = start + kOpenBudget;
    while (!pending.empty() && Clock::now() < openDeadline) {
        // A 20 ms timeout re-checks the open deadline. Any event, including an error or hang-up,
        // removes the entry, but only a zero SO_ERROR counts it as opened.
        poll(pending.data(), pending.size(), 20);
        std::erase_if(pending, [&](const pollfd& entry) {
            if (entry.revents == 0) return false;
            int error = 0;
            socklen_t length = sizeof error;
            getsockopt(entry.fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error == 0) ++opened;
            return true;
        });
    }
    // "ready" is flushed at once so a script reading the pipe can start its measurement while the
    // connections are held.
    std::printf("opened=%zu\nopen_ms=%.1f\nready\n", opened,
                MicrosSince(start, Clock::now()) / 1e3);
    std::fflush(stdout);

    // The hold deadline is measured from the first connect, so the time spent opening is part of
    // SECONDS.
    auto deadline =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!stopHolding && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    // A connection the server gave up on reads as end of file (or an error) now.
    size_t stillOpen = 0;
    for (int fd : sockets) {
        pollfd entry{fd, POLLIN | POLLRDHUP, 0};
        // With a zero timeout, poll returns 0 only when no input, hang-up or error is pending.
        // Those sockets are counted as still held by the server.
        if (poll(&entry, 1, 0) == 0) ++stillOpen;
        close(fd);
    }
    std::printf("still_open=%zu\nheld_ms=%.1f\n", stillOpen,
                MicrosSince(start, Clock::now()) / 1e3);
    // The status reflects only whether every socket was created and connected, not how many the
    // server kept.
    return sockets.size() == static_cast<size_t>(count) ? 0 : 1;
}

// Per-connection state for Rate, owned by the epoll registration through data.ptr and freed by
// finish. head keeps the first 16 bytes of the answer, which covers IsOkStatus's 12.
struct Connection {
    int fd = -1;
    Clock::time_point started;
    size_t sent = 0;
    bool connected = false;
    char head[16];
    size_t headLength = 0;
};

// Starts connections at RATE per second for SECONDS, each one GET then read to close, with
// at most kMaxInFlight open at once (a server that falls behind shows as a lower rate).
int Rate(int port, const char* path, double rate, double seconds) {
    constexpr size_t kMaxInFlight = 512;
    const sockaddr_in address = Loopback(port);
    const std::string request = RequestFor(path);
    int epoll = epoll_create1(EPOLL_CLOEXEC);
    std::vector<double> micros;
    micros.reserve(static_cast<size_t>(rate * seconds) + 16);
    long long started = 0, completed = 0, errors = 0, skipped = 0;
    size_t inFlight = 0;
    char buffer[16384];

    // Ends a connection exactly once: it deregisters the socket, closes it, classifies the result
    // and frees the object. Latency runs from socket creation to the server's close.
    auto finish = [&](Connection* c, bool ok) {
        epoll_ctl(epoll, EPOLL_CTL_DEL, c->fd, nullptr);
        close(c->fd);
        if (ok && IsOkStatus(c->head, c->headLength)) {
            ++completed;
            micros.push_back(MicrosSince(c->started, Clock::now()));
        } else {
            ++errors;
        }
        --inFlight;
        delete c;
    };

    const auto start = Clock::now();
    const auto stopStarting =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const auto giveUp = stopStarting + std::chrono::seconds(3);
    epoll_event events[256];
    for (;;) {
        auto now = Clock::now();
        if (now < stopStarting) {
            // The schedule is absolute: the number due is rate times elapsed time minus those
            // already started. At 1000 per second, 2.5 ms in with 1 started, 1 more is due.
            long long due = static_cast<long long>(rate * MicrosSince(start, now) / 1e6) - started;
            for (; due > 0; --due) {
                // At the in-flight cap, every remaining due start is counted as both skipped and
                // started, so the backlog is dropped rather than sent in a burst later.
                if (inFlight >= kMaxInFlight) {
                    skipped += due;
                    started += due;
                    break;
                }
                auto* c = new Connection;
                c->fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                c->started = Clock::now();
                ++started;
                // A failed socket still counts as started, and as an error.
                if (c->fd == -1) {
                    ++errors;
                    delete c;
                    continue;
                }
                int r = connect(c->fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
                if (r == -1 && errno != EINPROGRESS) {
                    close(c->fd);
                    ++errors;
                    delete c;
                    continue;
                }
                epoll_event event{};
                event.events = EPOLLOUT;
                event.data.ptr = c;
                epoll_ctl(epoll, EPOLL_CTL_ADD, c->fd, &event);
                ++inFlight;
            }
        } else if (inFlight == 0 || now >= giveUp) {
            break;
        }
        // A 1 ms wait keeps the start schedule fine-grained even when no events arrive.
        int n = epoll_wait(epoll, events, 256, 1);
        for (int i = 0; i < n; ++i) {
            auto* c = static_cast<Connection*>(events[i].data.ptr);
            // The first EPOLLOUT means the non-blocking connect has finished; SO_ERROR tells
            // success from refusal.
            if (!c->connected) {
                int error = 0;
                socklen_t length = sizeof error;
                getsockopt(c->fd, SOL_SOCKET, SO_ERROR, &error, &length);
                if (error != 0) {
                    finish(c, false);
                    continue;
                }
                c->connected = true;
                ssize_t sent = send(c->fd, request.data(), request.size(), MSG_NOSIGNAL);
                // The request must go out in a single send; a partial send is treated as a
                // failure.
                if (sent != static_cast<ssize_t>(request.size())) {
                    finish(c, false);
                    continue;
                }
                epoll_event event{};
                event.events = EPOLLIN;
                event.data.ptr = c;
                epoll_ctl(epoll, EPOLL_CTL_MOD, c->fd, &event);
                continue;
            }
            // Reads until EAGAIN because the read buffer is shared. Bytes past the first 16 are
            // discarded, and end of file is the only successful ending.
            for (;;) {
                ssize_t got = recv(c->fd, buffer, sizeof buffer, 0);
                if (got > 0) {
                    size_t take =
                        std::min(sizeof c->head - c->headLength, static_cast<size_t>(got));
                    std::memcpy(c->head + c->headLength, buffer, take);
                    c->headLength += take;
                    continue;
                }
                if (got == 0) {
                    finish(c, true);
                } else if (errno != EAGAIN && errno != EINTR) {
                    finish(c, false);
                }
                break;
            }
        }
    }
    const double elapsed = MicrosSince(start, Clock::now()) / 1e6;
    close(epoll);
    std::printf("target_rate=%.0f\nstarted=%lld\ncompleted=%lld\n", rate, started, completed);
    std::printf("errors=%lld\nskipped=%lld\nunfinished=%zu\n", errors, skipped, inFlight);
    std::printf("achieved_rate=%.0f\n",
                static_cast<double>(completed) / std::min(elapsed, seconds));
    std::printf("median_us=%.1f\n", Percentile(micros, 0.5));
    std::printf("p99_us=%.1f\n", Percentile(micros, 0.99));
    std::printf("max_us=%.1f\n", micros.empty() ? 0.0 : micros.back());
    return 0;
}

// "8080" or "8080,8081,8082".
std::vector<int> PortList(const char* text) {
    std::vector<int> ports;
    for (const char* at = text; *at != '\0';) {
        char* end = nullptr;
        // strtol parses digits; a field that is not a number gives 0.
        ports.push_back(static_cast<int>(std::strtol(at, &end, 10)));
        // Moves past a comma, or else to the string's end, so anything after a non-comma ends the
        // list. "8080,8081" gives two ports, "8080," gives one, and "" gives none.
        at = *end == ',' ? end + 1 : end + std::strlen(end);
    }
    return ports;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: loadclient latency PORT[,PORT...] PATH COUNT\n"
                 "       loadclient fetch   PORT PATH COUNT\n"
                 "       loadclient hold    PORT COUNT SECONDS\n"
                 "       loadclient rate    PORT PATH RATE SECONDS\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string mode = argv[1];
    // Each mode needs its exact argument count; anything else falls through to the usage text and
    // exit status 2.
    if (mode == "latency" && argc == 5)
        return Latency(PortList(argv[2]), argv[3], std::atoi(argv[4]));
    if (mode == "fetch" && argc == 5) return Fetch(std::atoi(argv[2]), argv[3], std::atoi(argv[4]));
    if (mode == "hold" && argc == 5)
        return Hold(std::atoi(argv[2]), std::atoi(argv[3]), std::atof(argv[4]));
    if (mode == "rate" && argc == 6) {
        return Rate(std::atoi(argv[2]), argv[3], std::atof(argv[4]), std::atof(argv[5]));
    }
    return Usage();
}
