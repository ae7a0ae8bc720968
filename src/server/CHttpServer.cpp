/*
 * Runs the server's lifetime. The constructor wires the acceptors and the waiting room so that
 * each connection is served by a fresh object of the settings' client class. Start launches a
 * listener thread and blocks on startEvent until that thread reports success or failure, and Stop
 * wakes the thread through the eventfd so it ends accepting. Open connections are linked into a
 * list under connectionsMutex, which the destructor shuts down and waits to empty. The log has its
 * own mutex and forwards each line to the owner.
 */
#include "server/CHttpServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include "net/CTcpSocket.h"
#include "platform/Signals.h"
#include "server/CHttpClient.h"

namespace orvane {

const RuntimeClass CHttpServer::runtimeClass{"CHttpServer", nullptr};

namespace {

// Silent connections may hold what descriptors the served ones leave: each of those may hold
// two (its socket and the file it sends), and a few are kept for the process's own files.
size_t WaitingRoomCapacity(const EngineLimits& limits) {
    // A nonzero configured capacity wins over the descriptor arithmetic.
    if (limits.waitingRoomCap != 0) return limits.waitingRoomCap;
    rlimit descriptors{};
    // With no readable or no finite soft limit there is nothing to subtract from, so a fixed 1024
    // is used.
    if (getrlimit(RLIMIT_NOFILE, &descriptors) != 0 || descriptors.rlim_cur == RLIM_INFINITY) {
        return 1024;
    }
    const auto soft = static_cast<size_t>(descriptors.rlim_cur);
    const size_t served = 2 * static_cast<size_t>(limits.connectionCap) + 64;
    // Example: soft limit 4096 and connectionCap 256 give served 576, and 4096 > 1152, so 3520.
    // Soft limit 1024 and cap 512 give served 1088, which leaves too little, so 1024 / 4 = 256.
    return soft > 2 * served ? soft - served : soft / 4;
}

}  // namespace

CHttpServer::CHttpServer() : CHttpServer(std::u16string()) {
}

CHttpServer::CHttpServer(std::u16string settingsPath)
    : settings(settingsPath.empty() ? CServerSettings() : CServerSettings(std::move(settingsPath))),
      acceptors(threads,
                [this](int handle, const sockaddr_in& peer) { ServeAccepted(handle, peer); }),
      waitingRoom(threads,
                  [this](int handle, const sockaddr_in& peer, int32_t silentForMs) {
                      ServeFirstBytes(handle, peer, silentForMs);
                  }),
      threads(limits) {
    IgnoreBrokenPipes();
    // A settings file naming no client class falls back to the base client.
    if (settings.clientClass == nullptr) settings.clientClass = &CHttpClient::runtimeClass;
    // Nonblocking, so the drain loop in Start ends with a failed read once the counter is empty.
    wakeHandle = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CHttpServer::~CHttpServer() {
    // Stopping first ends accepting, so no connection registers while the open ones are being shut
    // down.
    Stop();
    ShutDownConnections();
    if (wakeHandle != -1) close(wakeHandle);
}

void CHttpServer::ShutDownConnections() {
    {
        std::lock_guard lock(connectionsMutex);
        // Set under the same lock as the walk, so every connection that is still listed gets its
        // socket shut down, which wakes any thread blocked on it.
        closing = true;
        for (CHttpClient* client = connections; client; client = client->nextOpen)
            client->clientSocket.Shutdown();
    }
    // After `closing`: a connection between its thread and the room finds the room closed
    // and its reader abandoned.
    waitingRoom.Close();
    std::unique_lock lock(connectionsMutex);
    // Each UnregisterConnection notifies, and the wait ends once the last one has emptied the
    // list.
    connectionsChanged.wait(lock, [this] { return connections == nullptr; });
}

void CHttpServer::SetOwner(ILogOwner* newOwner) {
    std::lock_guard lock(logMutex);
    owner = newOwner;
}

void CHttpServer::AppendLog(const std::u16string& text) {
    std::lock_guard lock(logMutex);
    logText.Append(text);
    if (owner) owner->LogAppended(text);
}

std::u16string CHttpServer::GetLogText() const {
    std::lock_guard lock(logMutex);
    return logText.Text();
}

int CHttpServer::GetOpenConnections() const {
    return openConnections.load(std::memory_order_relaxed) + static_cast<int>(waitingRoom.Guests());
}

int CHttpServer::Start() {
    if (listenerThread.joinable()) {
        if (startResult.load() == 1) return 1;  // already listening: change nothing
        // A failed start leaves its thread joinable; it must be joined before the thread object
        // can be reassigned.
        listenerThread.join();                  // the listener of a failed start has ended
    }
    startResult = 0;
    startError = 0;
    startEvent.Reset();
    uint64_t pending;
    // A Stop leaves the eventfd counter nonzero, because Watch only polls it. Without this drain,
    // a new listener would see the old wake and end at once.
    while (read(wakeHandle, &pending, sizeof pending) > 0) {
    }
    threads.Configure(limits);
    waitingRoom.SetCapacity(WaitingRoomCapacity(limits));
    try {
        listenerThread = std::thread(&CHttpServer::ListenLoop, this);
    } catch (const std::system_error& error) {
        // Thread creation failed: no listener will set startEvent, so Start returns here instead
        // of waiting.
        startError = error.code().value();
        return 0;
    }
    startEvent.Wait();
    return startResult.load();
}

int CHttpServer::Stop() {
    if (listenerThread.joinable()) {
        uint64_t one = 1;
        // This write is the only signal the listener gets; Watch returns once the handle is
        // readable.
        [[maybe_unused]] ssize_t written = write(wakeHandle, &one, sizeof one);
        listenerThread.join();
        startResult = 0;
    }
    AppendLog(u"Orvane stopped\r\n");
    return 1;
}

// Creates, binds and opens the listening socket; the failure's log line, or null.
const char16_t* CHttpServer::OpenListener(CTcpSocket& listener) {
    if (!listener.Create()) return u"Failed to create server socket\r\n";
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(settings.port);
    address.sin_addr.s_addr = settings.useBindAddress ? settings.bindAddress : htonl(INADDR_ANY);
    if (!listener.Bind(address)) return u"Failed to bind server socket\r\n";
    if (!listener.Listen()) return u"Failed to listen on server socket\r\n";
    // Deferring is worth it only when the silent client's wait fits in its inactivity limit.
    const int32_t deferralMs = limits.acceptDeferralMs;
    // Example: a deferral of 2500 ms with a 2000 ms request timeout is not used, so
    // acceptDeferralMs stays 0.
    const bool defer = deferralMs > 0 && deferralMs <= settings.requestTimeoutMs &&
                       listener.DeferAccept(deferralMs / 1000);
    acceptDeferralMs = defer ? deferralMs : 0;
    return nullptr;
}

void CHttpServer::ListenLoop() {
    BlockFrontEndSignals();
    CTcpSocket listener;
    if (const char16_t* failure = OpenListener(listener)) {
        // Read before AppendLog runs, since AppendLog may change errno.
        startError = errno;
        // Logged before Start returns, which relies on AppendLog never waiting for its owner.
        AppendLog(failure);
        startEvent.Set();
        listener.Close();
        return;
    }
    // After the bind, this is the real port even when settings.port was 0.
    boundPort = listener.LocalPort();
    // Accepting is under way before startResult turns 1, so a Start that returns 1 has an acceptor
    // requested.
    acceptors.Begin(listener, limits);
    startResult = 1;
    startEvent.Set();
    AppendLog(u"Orvane started successfully...\r\n");

    acceptors.Watch(wakeHandle);
    // End waits for every thread still in accept before the socket is closed below.
    acceptors.End();
    listener.Close();
    boundPort = 0;
}

void CHttpServer::RegisterConnection(CHttpClient* client) {
    std::lock_guard lock(connectionsMutex);
    // Pushed at the head in constant time.
    client->nextOpen = connections;
    if (connections) connections->previousOpen = client;
    connections = client;
    openConnections.fetch_add(1, std::memory_order_relaxed);
}

void CHttpServer::UnregisterConnection(CHttpClient* client) {
    std::lock_guard lock(connectionsMutex);
    if (client->previousOpen) {
        client->previousOpen->nextOpen = client->nextOpen;
    } else if (connections == client) {
        connections = client->nextOpen;
    } else {
        // A client that has no predecessor and is not the head is not in the list. Returning here
        // keeps a second unregister from decrementing the count twice.
        return;  // not registered
    }
    if (client->nextOpen) client->nextOpen->previousOpen = client->previousOpen;
    client->previousOpen = client->nextOpen = nullptr;
    openConnections.fetch_sub(1, std::memory_order_relaxed);
    connectionsChanged.notify_all();
}

bool CHttpServer::ParkSilentConnection(int handle, const sockaddr_in& peerAddress,
                                       int32_t silentForMs) {
    // Example: a 30000 ms request timeout and a 10000 ms head deadline let a parked connection
    // stay silent for at most 10000 ms.
    const int32_t limitMs = std::min(settings.requestTimeoutMs, limits.headDeadlineMs);
    return waitingRoom.Admit(handle, peerAddress, silentForMs, limitMs);
}

void CHttpServer::ServeAccepted(int handle, const sockaddr_in& peerAddress) {
    if (CHttpClient* client = NewConnection(handle)) {
        client->StartConnection(handle, peerAddress);
        // The accepting thread owns the client object and deletes it once the connection has been
        // served.
        delete client;
    }
}

void CHttpServer::ServeFirstBytes(int handle, const sockaddr_in& peerAddress, int32_t silentForMs) {
    if (CHttpClient* client = NewConnection(handle)) {
        client->ResumeConnection(handle, peerAddress, silentForMs);
        delete client;
    }
}

// An object of the settings' client class for the connection; null, with the connection
// closed, when none can be made.
CHttpClient* CHttpServer::NewConnection(int handle) {
    CObject* object = settings.clientClass->CreateObject();
    auto* client = dynamic_cast<CHttpClient*>(object);
    // The cast fails for a class not derived from CHttpClient. The object is deleted and the
    // handle closed so that neither leaks.
    if (client == nullptr) {
        delete object;
        close(handle);
        return nullptr;
    }
    client->server = this;
    return client;
}

}  // namespace orvane
