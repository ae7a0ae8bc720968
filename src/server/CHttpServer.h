#pragma once
// The one server object: configuration, content types, the log, the limits, the registry of
// open connections, and the listener thread that opens the listening socket. Connections are
// accepted and served by the threads of ConnectionAccepting.h.

#include <netinet/in.h>

#include <atomic>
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
#include "server/ConnectionAccepting.h"
#include "server/ConnectionHost.h"
#include "server/ConnectionThreads.h"
#include "server/EngineLimits.h"
#include "server/ILogOwner.h"
#include "server/LogText.h"
#include "server/WaitingRoom.h"
#include "settings/CServerSettings.h"

namespace orvane {

class CHttpClient;

class CHttpServer : public CObject, public ConnectionHost {
  public:
    static const RuntimeClass runtimeClass;  // cannot be created by name

    // Settings from the process's settings file (settings/SettingsLocation.h).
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
    CServerSettings& GetSettings() override { return settings; }
    CMimeTypeCache& GetMimeTypes() override { return mimeTypes; }

    // 1 when the listener accepts connections, 0 when it cannot start. Returns only after
    // the listener has settled its socket. A server that already listens returns 1 and
    // changes nothing.
    int Start();
    // Ends the listener if there is one and logs "Orvane stopped". Does not wait for
    // connections that are still being served. Always 1.
    int Stop();

    // Appends complete lines ("...\r\n") to the log and hands them to the owner. A string,
    // not a view: the owner takes one, and an access line is not copied on its way there.
    void AppendLog(const std::u16string& text) override;
    std::u16string GetLogText() const;

    // The port the listener bound (useful with port 0); 0 while not listening.
    uint16_t GetBoundPort() const { return boundPort.load(); }
    // After a Start that returned 0: the errno of the step that failed (EADDRINUSE, EACCES...),
    // so that a front-end can say why. 0 after a Start that listens.
    int GetStartError() const { return startError.load(); }
    // Connections accepted and not yet closed, those in the waiting room included.
    int GetOpenConnections() const;

    // Set before Start; the limits of a running server are not to be changed.
    EngineLimits& Limits() { return limits; }
    const EngineLimits& Limits() const override { return limits; }

    // What connections use of their server (ConnectionHost.h).
    void RegisterConnection(CHttpClient* client) override;
    void UnregisterConnection(CHttpClient* client) override;
    int32_t AcceptDeferralMs() const override {
        return acceptDeferralMs.load(std::memory_order_relaxed);
    }
    bool ParkSilentConnection(int handle, const sockaddr_in& peerAddress,
                              int32_t silentForMs) override;
    const std::atomic<bool>& ClosingFlag() const override { return closing; }
    // Threads serving or accepting connections, idle reusable ones included.
    size_t GetConnectionThreadCount() const { return threads.LiveThreads(); }

  private:
    void ListenLoop();
    const char16_t* OpenListener(CTcpSocket& listener);
    void ServeAccepted(int handle, const sockaddr_in& peerAddress);
    void ServeFirstBytes(int handle, const sockaddr_in& peerAddress, int32_t silentForMs);
    CHttpClient* NewConnection(int handle);
    void ShutDownConnections();

    ILogOwner* owner = nullptr;
    std::thread listenerThread;
    AutoResetEvent startEvent;
    std::atomic<int32_t> startResult{0};
    std::atomic<int> startError{0};
    CServerSettings settings;
    CMimeTypeCache mimeTypes;
    LogText logText;
    mutable std::mutex logMutex;

    std::atomic<uint16_t> boundPort{0};
    std::atomic<int32_t> acceptDeferralMs{0};
    int wakeHandle = -1;  // eventfd that wakes the listener for Stop
    std::atomic<bool> closing{false};

    mutable std::mutex connectionsMutex;
    std::condition_variable connectionsChanged;
    // Open connections, linked through the connection objects: registering allocates
    // nothing, so the lock is held only for a few pointer moves.
    CHttpClient* connections = nullptr;
    std::atomic<int> openConnections{0};
    EngineLimits limits;
    Acceptors acceptors;
    WaitingRoom waitingRoom;
    // Last, so destroyed first: its destructor waits for every job, and the jobs use
    // everything above (see ConnectionAccepting.h).
    ConnectionThreads threads;
};

}  // namespace orvane
