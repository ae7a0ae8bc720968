#include "net/CTcpSocket.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace orvane {

bool CTcpSocket::Create() {
    handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle == -1) return false;
    // A restart must bind again at once while old connections sit in TIME_WAIT.
    int on = 1;
    setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    return true;
}

bool CTcpSocket::Bind(const sockaddr_in& address) {
    return bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != -1;
}

bool CTcpSocket::Listen() {
    // The system's maximum: a backlog of 1 overflows as soon as a few clients connect at once.
    return listen(handle, SOMAXCONN) != -1;
}

bool CTcpSocket::DeferAccept(int seconds) {
    return setsockopt(handle, IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds) == 0;
}

bool CTcpSocket::SetNonBlocking() {
    int flags = fcntl(handle, F_GETFL);
    return flags != -1 && fcntl(handle, F_SETFL, flags | O_NONBLOCK) != -1;
}

bool CTcpSocket::Accept(int& newHandle, sockaddr_in& peerAddress) {
    socklen_t length = sizeof peerAddress;
    do {
        newHandle = accept4(handle, reinterpret_cast<sockaddr*>(&peerAddress), &length,
                            SOCK_CLOEXEC | SOCK_NONBLOCK);
    } while (newHandle == -1 && errno == EINTR);
    return newHandle != -1;
}

bool CTcpSocket::WaitReadable(bool& readable, int32_t timeoutMs) {
    // poll, not select: select cannot watch a descriptor numbered 1024 or more.
    pollfd entry{handle, POLLIN, 0};
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int ready = poll(&entry, 1, timeoutMs);
        if (ready >= 0) {
            readable = ready > 0;
            return true;
        }
        if (errno != EINTR) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        timeoutMs = left.count() > 0 ? static_cast<int32_t>(left.count()) : 0;
    }
}

int32_t CTcpSocket::Receive(void* buffer, int32_t length) {
    for (;;) {
        int32_t count = ReceiveNow(buffer, length);
        if (count != kNothingYet) return count;
        pollfd entry{handle, POLLIN, 0};
        if (poll(&entry, 1, -1) == -1 && errno != EINTR) return -1;
    }
}

int32_t CTcpSocket::ReceiveNow(void* buffer, int32_t length) {
    ssize_t count;
    do {
        count = recv(handle, buffer, length > 0 ? static_cast<size_t>(length) : 0, MSG_DONTWAIT);
    } while (count == -1 && errno == EINTR);
    if (count == -1 && (errno == EAGAIN || errno == EWOULDBLOCK)) return kNothingYet;
    return static_cast<int32_t>(count);
}

bool CTcpSocket::WaitWritable() {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(sendDeadlineMs);
    for (;;) {
        int timeoutMs = -1;
        if (sendDeadlineMs >= 0) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            timeoutMs = static_cast<int>(left.count());
        }
        pollfd entry{handle, POLLOUT, 0};
        int ready = poll(&entry, 1, timeoutMs);
        if (ready > 0) return true;  // writable, or an error that the next send reports
        if (ready == -1 && errno != EINTR) return false;
    }
}

bool CTcpSocket::EnsureNonBlocking() {
    if (nonBlocking) return true;
    int flags = fcntl(handle, F_GETFL);
    if (flags == -1) return false;
    nonBlocking = (flags & O_NONBLOCK) != 0 || fcntl(handle, F_SETFL, flags | O_NONBLOCK) != -1;
    return nonBlocking;
}

// Every send goes out without blocking and waits for room with poll: a socket option would
// bound each wait inside the kernel, not a send that makes no progress, and sendfile on a
// blocking socket waits for as long as the client does not read.
bool CTcpSocket::Send(const void* bytes, int64_t length, bool moreFollows) {
    iovec piece{const_cast<void*>(bytes), length > 0 ? static_cast<size_t>(length) : 0};
    return SendPieces({&piece, 1}, moreFollows);
}

int64_t CTcpSocket::SendFileBytes(int fileDescriptor, int64_t offset, int64_t length) {
    // sendfile moves at most about 2 GiB per call.
    constexpr int64_t kMaxChunk = int64_t{1} << 30;
    if (!EnsureNonBlocking()) return 0;
    int64_t total = 0;
    off_t position = static_cast<off_t>(offset);
    while (total < length) {
        int64_t chunk = length - total < kMaxChunk ? length - total : kMaxChunk;
        ssize_t sent = sendfile(handle, fileDescriptor, &position, static_cast<size_t>(chunk));
        if (sent == -1) {
            if (errno == EINTR) continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitWritable()) continue;
            break;
        }
        if (sent == 0) break;  // the file ended before its announced size
        total += sent;
    }
    return total;
}

int64_t CTcpSocket::SendHeadAndFile(std::string_view head, int fileDescriptor, int64_t length) {
    // Up to here a copy through user space costs less than sendfile's page splicing, and the
    // answer leaves in one send instead of two.
    constexpr int64_t kSmallFileBytes = 16 * 1024;
    if (length > kSmallFileBytes) {
        if (!Send(head.data(), static_cast<int64_t>(head.size()), true)) return 0;
        return SendFileBytes(fileDescriptor, 0, length);
    }
    char body[kSmallFileBytes];
    size_t read = 0;
    while (read < static_cast<size_t>(length)) {
        ssize_t count = pread(fileDescriptor, body + read, static_cast<size_t>(length) - read,
                              static_cast<off_t>(read));
        if (count == -1 && errno == EINTR) continue;
        if (count <= 0) break;  // the file ended early or cannot be read: send what there is
        read += static_cast<size_t>(count);
    }
    iovec pieces[2] = {{const_cast<char*>(head.data()), head.size()}, {body, read}};
    if (!SendPieces(pieces)) return static_cast<int64_t>(read - pieces[1].iov_len);
    return static_cast<int64_t>(read);
}

// Sends every piece whole, continuing after partial counts and interruptions; when it fails,
// each piece is left holding what did not go out.
bool CTcpSocket::SendPieces(std::span<iovec> pieces, bool moreFollows) {
    msghdr message{};
    message.msg_iov = pieces.data();
    message.msg_iovlen = pieces.size();
    const int flags = MSG_NOSIGNAL | MSG_DONTWAIT | (moreFollows ? MSG_MORE : 0);
    auto unsent = [&pieces] {
        size_t left = 0;
        for (const iovec& piece : pieces) left += piece.iov_len;
        return left;
    };
    while (unsent() > 0) {
        ssize_t sent = sendmsg(handle, &message, flags);
        if (sent == -1) {
            if (errno == EINTR) continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitWritable()) continue;
            return false;
        }
        for (iovec& piece : pieces) {
            size_t taken = static_cast<size_t>(sent) < piece.iov_len ? static_cast<size_t>(sent)
                                                                     : piece.iov_len;
            piece.iov_base = static_cast<char*>(piece.iov_base) + taken;
            piece.iov_len -= taken;
            sent -= static_cast<ssize_t>(taken);
        }
    }
    return true;
}

void CTcpSocket::Close() {
    if (handle == -1) return;
    if (!answerFinished) shutdown(handle, SHUT_RDWR);
    close(handle);
    handle = -1;
    answerFinished = false;
}

void CTcpSocket::FinishAnswer(bool clientMaySend, int32_t drainMs, int64_t drainBytes,
                              const std::atomic<bool>* abandon) {
    if (handle == -1) return;
    // Closing with unread input makes the kernel send a reset, and the client may lose the
    // answer it was just sent. The client normally closes as soon as it has read it.
    answerFinished = true;
    if (!clientMaySend) {
        // Nothing more is on its way: drop what is unread, and the close sends no reset.
        char sink[4096];
        ssize_t count;
        while ((count = recv(handle, sink, sizeof sink, MSG_DONTWAIT)) > 0 ||
               (count == -1 && errno == EINTR)) {
        }
        return;
    }
    constexpr int kDrainSliceMs = 250;
    shutdown(handle, SHUT_WR);
    char sink[4096];
    int64_t drained = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(drainMs);
    while (drained < drainBytes) {
        if (abandon && abandon->load(std::memory_order_relaxed)) break;
        ssize_t count = recv(handle, sink, sizeof sink, MSG_DONTWAIT);
        if (count > 0) {
            drained += count;
            continue;
        }
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd entry{handle, POLLIN, 0};
        int slice = left.count() < kDrainSliceMs ? static_cast<int>(left.count()) : kDrainSliceMs;
        if (poll(&entry, 1, slice) == -1 && errno != EINTR) break;
    }
}

void CTcpSocket::Shutdown() {
    if (handle != -1) shutdown(handle, SHUT_RDWR);
}

uint16_t CTcpSocket::LocalPort() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) == -1) return 0;
    return ntohs(address.sin_port);
}

bool CTcpSocket::SetSendDeadline(int32_t milliseconds) {
    sendDeadlineMs = milliseconds;
    return true;
}

}  // namespace orvane
