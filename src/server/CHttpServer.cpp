#include "server/CHttpServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include "net/CTcpSocket.h"
#include "platform/Signals.h"
#include "server/CHttpClient.h"

namespace orvane {

const RuntimeClass CHttpServer::runtimeClass{"CHttpServer", nullptr};

CHttpServer::CHttpServer() : CHttpServer(std::u16string()) {
}

CHttpServer::CHttpServer(std::u16string settingsPath)
    : settings(settingsPath.empty() ? CServerSettings() : CServerSettings(std::move(settingsPath))),
      acceptors(threads,
                [this](int handle, const sockaddr_in& peer) { ServeAccepted(handle, peer); }),
      threads(limits) {
    IgnoreBrokenPipes();
    if (settings.clientClass == nullptr) settings.clientClass = &CHttpClient::runtimeClass;
    wakeHandle = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CHttpServer::~CHttpServer() {
    Stop();
    ShutDownConnections();
    if (wakeHandle != -1) close(wakeHandle);
}

void CHttpServer::ShutDownConnections() {
    std::unique_lock lock(connectionsMutex);
    closing = true;
    for (CHttpClient* client = connections; client; client = client->nextOpen)
        client->clientSocket.Shutdown();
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
    return openConnections.load(std::memory_order_relaxed);
}

int CHttpServer::Start() {
    if (listenerThread.joinable()) {
        if (startResult.load() == 1) return 1;  // already listening: change nothing
        listenerThread.join();                  // the listener of a failed start has ended
    }
    startResult = 0;
    startError = 0;
    startEvent.Reset();
    uint64_t pending;
    while (read(wakeHandle, &pending, sizeof pending) > 0) {
    }
    threads.Configure(limits);
    try {
        listenerThread = std::thread(&CHttpServer::ListenLoop, this);
    } catch (const std::system_error& error) {
        startError = error.code().value();
        return 0;
    }
    startEvent.Wait();
    return startResult.load();
}

int CHttpServer::Stop() {
    if (listenerThread.joinable()) {
        uint64_t one = 1;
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
    const bool defer = deferralMs > 0 && deferralMs <= settings.requestTimeoutMs &&
                       listener.DeferAccept(deferralMs / 1000);
    acceptDeferralMs = defer ? deferralMs : 0;
    return nullptr;
}

void CHttpServer::ListenLoop() {
    BlockFrontEndSignals();
    CTcpSocket listener;
    if (const char16_t* failure = OpenListener(listener)) {
        startError = errno;
        // Logged before Start returns, which relies on AppendLog never waiting for its owner.
        AppendLog(failure);
        startEvent.Set();
        listener.Close();
        return;
    }
    boundPort = listener.LocalPort();
    acceptors.Begin(listener, limits);
    startResult = 1;
    startEvent.Set();
    AppendLog(u"Orvane started successfully...\r\n");

    acceptors.Watch(wakeHandle);
    acceptors.End();
    listener.Close();
    boundPort = 0;
}

void CHttpServer::RegisterConnection(CHttpClient* client) {
    std::lock_guard lock(connectionsMutex);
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
        return;  // not registered
    }
    if (client->nextOpen) client->nextOpen->previousOpen = client->previousOpen;
    client->previousOpen = client->nextOpen = nullptr;
    openConnections.fetch_sub(1, std::memory_order_relaxed);
    connectionsChanged.notify_all();
}

void CHttpServer::ServeAccepted(int handle, const sockaddr_in& peerAddress) {
    CObject* object = settings.clientClass->CreateObject();
    auto* client = dynamic_cast<CHttpClient*>(object);
    if (client == nullptr) {
        delete object;
        close(handle);
        return;
    }
    client->server = this;
    client->StartConnection(handle, peerAddress);
    delete client;
}

}  // namespace orvane
