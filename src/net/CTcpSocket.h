#pragma once
// The owner of one TCP socket descriptor (-1: none). Each operation is one step over the
// platform's calls and reports failure through its result only.

#include <netinet/in.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>

namespace orvane {

class CTcpSocket {
  public:
    CTcpSocket() = default;
    CTcpSocket(const CTcpSocket&) = delete;
    CTcpSocket& operator=(const CTcpSocket&) = delete;
    ~CTcpSocket() { Close(); }

    bool Create();
    bool Bind(const sockaddr_in& address);
    bool Listen();
    // Accept returns a connection only once its first bytes have arrived, or once it has
    // waited `seconds` (rounded up to the kernel's retransmission steps: 1, 3, 7, ...).
    bool DeferAccept(int seconds);
    // Accept then returns at once with false when no connection is waiting.
    bool SetNonBlocking();
    // Takes one waiting connection; the new socket is non-blocking (every wait of this
    // wrapper is a poll, so options inherited from the listener play no part). False on
    // failure, with errno telling why. Several threads may accept on one listener at once.
    bool Accept(int& newHandle, sockaddr_in& peerAddress);

    // Waits up to `timeoutMs` for data, a waiting connection or the peer's close. False only
    // when the wait itself failed; `readable` is then left untouched.
    bool WaitReadable(bool& readable, int32_t timeoutMs);

    // The platform's count: > 0 bytes received, 0 when the peer has closed its sending side,
    // -1 on error. Waits, without a limit, until one of these is so; retries when a signal
    // interrupts it.
    int32_t Receive(void* buffer, int32_t length);
    // As Receive, but returns kNothingYet at once when no byte is waiting.
    static constexpr int32_t kNothingYet = -2;
    int32_t ReceiveNow(void* buffer, int32_t length);

    // Sends every byte, continuing after partial counts and interruptions. False on a real
    // error, or when the send deadline passed without a byte going out.
    // With `moreFollows`, the bytes may wait for the next send to share its packets.
    bool Send(const void* bytes, int64_t length, bool moreFollows = false);

    // Sends `length` bytes of the file `fileDescriptor` from `offset` without copying them
    // through user space. Returns the number of bytes sent; fewer than asked means an error,
    // the send deadline, or a file that ended early.
    int64_t SendFileBytes(int fileDescriptor, int64_t offset, int64_t length);
    // Sends `head`, then `length` bytes of the file from its start. A small file is read
    // and goes out with the head in one send (cheaper than sendfile for a few kilobytes);
    // a larger one follows the head through SendFileBytes. Returns the file bytes sent, as
    // SendFileBytes does; 0 when the head could not be sent.
    int64_t SendHeadAndFile(std::string_view head, int fileDescriptor, int64_t length);

    // Shuts both directions down and closes. Only the first call on a held socket acts.
    void Close();
    // Ends an answer without losing it: shuts the sending side down and drops what the
    // client has sent unread. When the client may still be sending, goes on reading and
    // dropping for up to `drainMs` or `drainBytes`, or until `abandon` is set. The socket
    // stays open; Close releases it.
    void FinishAnswer(bool clientMaySend, int32_t drainMs, int64_t drainBytes,
                      const std::atomic<bool>* abandon = nullptr);
    // Stops the peer's traffic in both directions without releasing the descriptor. On a
    // listening socket it wakes every thread waiting in Accept.
    void Shutdown();

    void Attach(int newHandle) {
        handle = newHandle;
        answerFinished = false;
        nonBlocking = false;
    }
    // As Attach, for a handle that Accept returned: it is non-blocking already, and the
    // first file send need not ask.
    void AttachAccepted(int newHandle) {
        Attach(newHandle);
        nonBlocking = true;
    }
    int Detach() {
        int held = handle;
        handle = -1;
        return held;
    }
    int Handle() const { return handle; }

    // Local port of a bound socket, in host byte order; 0 if it cannot be read.
    uint16_t LocalPort() const;

    // How long a send may make no progress before it fails; negative (the default): no limit.
    bool SetSendDeadline(int32_t milliseconds);

  private:
    // Waits until the socket can take more bytes; false when the deadline passes first or
    // the wait fails.
    bool WaitWritable();
    bool EnsureNonBlocking();
    bool SendPieces(std::span<iovec> pieces, bool moreFollows = false);

    int handle = -1;
    int32_t sendDeadlineMs = -1;
    bool answerFinished = false;  // FinishAnswer has shut the sending side down already
    bool nonBlocking = false;     // known to be in non-blocking mode
};

}  // namespace orvane
