#pragma once
// The one server object: configuration, content types, the log, and the listener thread
// that opens the listening socket; every accepted connection is served by a connection
// object on a thread of its own (ConnectionAccepting.cpp).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "net/CTcpSocket.h"
#include "platform/AutoResetEvent.h"
#include "platform/RuntimeClass.h"
#include "server/CMimeTypeCache.h"
#include "server/ConnectionThreads.h"
#include "server/ILogOwner.h"
#include "server/LogText.h"
#include "server/RequestReader.h"
#include "settings/CServerSettings.h"

namespace orvane {

class CHttpClient;

class CHttpServer : public CObject {
public:
    static const RuntimeClass runtimeClass;  // cannot be created by name

    // Settings from settings.dat beside the executable.
    CHttpServer();
    // Settings from the file at `settingsPath` (tests give each server its own).
    explicit CHttpServer(std::u16string settingsPath);
    // Stops, shuts every open connection down and waits for it, then logs nothing more.
    ~CHttpServer() override;

    CHttpServer(const CHttpServer&) = delete;
    CHttpServer& operator=(const CHttpServer&) = delete;

    const RuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }

    // Null detaches. Returns once no call to the previous owner is running.
    void SetOwner(ILogOwner* owner);
    CServerSettings& GetSettings() { return settings; }
    CMimeTypeCache& GetMimeTypes() { return mimeTypes; }

    // 1 when the listener accepts connections, 0 when it cannot start. Returns only after
    // the listener has settled its socket. A server that already listens returns 1 and
    // changes nothing.
    int Start();
    // Ends the listener if there is one and logs "Orvane stopped". Does not wait for
    // connections that are still being served. Always 1.
    int Stop();

    // Appends complete lines ("...\r\n") to the log and hands them to the owner.
    void AppendLog(std::u16string_view text);
    std::u16string GetLogText() const;

    // The port the listener bound (useful with port 0); 0 while not listening.
    uint16_t GetBoundPort() const { return boundPort.load(); }
    // Connections accepted and not yet closed.
    int GetOpenConnections() const;

    // The most connections served at once; at the cap no more are accepted until one ends,
    // and new clients wait in the kernel's queue.
    static constexpr int kDefaultConnectionCap = 4096;
    int connectionCap = kDefaultConnectionCap;
    // The whole head must be in this long after the connection began, however steadily a
    // client drips it: the inactivity limit alone lets one byte every few seconds hold a
    // thread for days.
    int32_t headDeadlineMs = HeadReadLimits{}.headDeadlineMs;

    // Connection side. A connection stays in the registry while its socket is open, so that
    // the destructor can shut it down; it leaves before it closes the descriptor, so a
    // reused descriptor is never touched.
    void RegisterConnection(CHttpClient* client);
    void UnregisterConnection(CHttpClient* client);
    // Set once the server is going away: connections stop waiting and end.
    const std::atomic<bool>& ClosingFlag() const { return closing; }
    // Threads serving or accepting connections, idle reusable ones included.
    size_t GetConnectionThreadCount() const { return threads.LiveThreads(); }

private:
    static constexpr int kListenPollMs = 1000;
    // After a failed accept or wait the connection stays queued: pause instead of spinning.
    static constexpr auto kBackOff = std::chrono::milliseconds(50);
    static int OpenSpareDescriptor();

    void ListenLoop();
    const char16_t* OpenListener(CTcpSocket& listener);
    void WaitForStop();
    void EndAccepting(CTcpSocket& listener);

    // Connections are accepted by the threads that serve them: each waits in accept, and
    // the one the kernel wakes serves the connection it got, so no connection is handed
    // from thread to thread. One thread at least is always waiting to accept.
    enum class AcceptOutcome { next, backOff, rest };
    static void AcceptJob(void* server);
    void AcceptLoop();
    int EnterAccept();
    AcceptOutcome LeaveAccept(int handle, int error, int listenHandle);
    bool EnsureAcceptor();
    void ServeAccepted(int handle, const sockaddr_in& peerAddress);
    bool WaitForConnectionRoom();
    void ReleaseSlot();
    void RefuseOneWaitingConnection(int listenHandle);
    void ShutDownConnections();

    ILogOwner* owner = nullptr;
    std::thread listenerThread;
    AutoResetEvent startEvent;
    std::atomic<int32_t> stopRequested{0};
    std::atomic<int32_t> startResult{0};
    CServerSettings settings;
    CMimeTypeCache mimeTypes;
    LogText logText;
    mutable std::mutex logMutex;

    std::atomic<uint16_t> boundPort{0};
    int wakeHandle = -1;  // eventfd that wakes the listener for Stop
    std::atomic<bool> closing{false};

    std::mutex acceptMutex;
    std::condition_variable acceptChanged;
    int acceptHandle = -1;     // the listening descriptor while connections are accepted
    int threadsInAccept = 0;   // the descriptor stays open until this is 0
    int acceptors = 0;         // threads running the accept loop
    int spareHandle = -1;      // kept free so that a connection can be refused when none are left
    std::atomic<bool> accepting{false};

    mutable std::mutex connectionsMutex;
    std::condition_variable connectionsChanged;
    // Open connections, linked through the connection objects: registering allocates
    // nothing, so the lock is held only for a few pointer moves.
    CHttpClient* connections = nullptr;
    std::atomic<int> openConnections{0};
    // Room granted to threads going to accept, counted against the cap until the connection
    // taken registers: otherwise the next acceptor passes the check first and the cap is
    // exceeded.
    int reservedSlots = 0;
    ConnectionThreads threads;
};

}  // namespace orvane
