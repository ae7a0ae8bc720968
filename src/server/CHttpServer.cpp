#include "server/CHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "net/CTcpSocket.h"
#include "platform/Signals.h"
#include "server/CHttpClient.h"

namespace orvane {

namespace {

constexpr int kListenPollMs = 1000;
// After a failed accept or wait the connection stays queued: pause instead of spinning.
constexpr auto kBackOff = std::chrono::milliseconds(50);

int OpenSpareDescriptor() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

}  // namespace

const RuntimeClass CHttpServer::runtimeClass{"CHttpServer", nullptr};

CHttpServer::CHttpServer() : CHttpServer(std::u16string()) {}

CHttpServer::CHttpServer(std::u16string settingsPath)
    : settings(settingsPath.empty() ? CServerSettings() : CServerSettings(std::move(settingsPath))) {
    IgnoreBrokenPipes();
    if (settings.clientClass == nullptr) settings.clientClass = &CHttpClient::runtimeClass;
    wakeHandle = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    spareHandle = OpenSpareDescriptor();
}

CHttpServer::~CHttpServer() {
    Stop();
    ShutDownConnections();
    if (wakeHandle != -1) close(wakeHandle);
    if (spareHandle != -1) close(spareHandle);
}

void CHttpServer::ShutDownConnections() {
    std::unique_lock lock(connectionsMutex);
    closing = true;
    for (CHttpClient* client = connections; client; client = client->nextOpen) client->clientSocket.Shutdown();
    connectionsChanged.wait(lock, [this] { return connections == nullptr; });
}

void CHttpServer::SetOwner(ILogOwner* newOwner) {
    std::lock_guard lock(logMutex);
    owner = newOwner;
}

void CHttpServer::AppendLog(std::u16string_view text) {
    std::u16string copy(text);
    std::lock_guard lock(logMutex);
    logText.Append(copy);
    if (owner) owner->LogAppended(copy);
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
    stopRequested = 0;
    startEvent.Reset();
    uint64_t pending;
    while (read(wakeHandle, &pending, sizeof pending) > 0) {
    }
    try {
        listenerThread = std::thread(&CHttpServer::ListenLoop, this);
    } catch (const std::system_error&) {
        return 0;
    }
    startEvent.Wait();
    return startResult.load();
}

int CHttpServer::Stop() {
    if (listenerThread.joinable()) {
        stopRequested = 1;
        uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(wakeHandle, &one, sizeof one);
        {
            std::lock_guard lock(connectionsMutex);
            connectionsChanged.notify_all();
        }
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
    if (!listener.Listen() || !listener.SetNonBlocking()) return u"Failed to listen on server socket\r\n";
    // Accepted sockets inherit the send deadline: a client that stops reading cannot hold
    // its thread for ever.
    listener.SetSendDeadline(CTcpSocket::kSendDeadlineMs);
    return nullptr;
}

void CHttpServer::ListenLoop() {
    BlockFrontEndSignals();
    CTcpSocket listener;
    if (const char16_t* failure = OpenListener(listener)) {
        // Logged before Start returns, which relies on AppendLog never waiting for its owner.
        AppendLog(failure);
        startEvent.Set();
        listener.Close();
        return;
    }
    boundPort = listener.LocalPort();
    startResult = 1;
    startEvent.Set();
    AppendLog(u"Orvane started successfully...\r\n");

    while (stopRequested.load() == 0) {
        if (!WaitForConnectionRoom()) continue;
        pollfd entries[2] = {{listener.handle, POLLIN, 0}, {wakeHandle, POLLIN, 0}};
        int ready = poll(entries, 2, kListenPollMs);
        if (ready == -1) {
            if (errno != EINTR) std::this_thread::sleep_for(kBackOff);
            continue;
        }
        if (entries[0].revents != 0) AcceptWaitingConnections(listener);
    }
    listener.Close();
    boundPort = 0;
}

// At the cap, new clients wait in the kernel's queue rather than the process running out
// of threads or descriptors. False when the listener should look at the stop flag first.
bool CHttpServer::WaitForConnectionRoom() {
    std::unique_lock lock(connectionsMutex);
    return connectionsChanged.wait_for(lock, std::chrono::milliseconds(kListenPollMs), [this] {
        return openConnections.load() < connectionCap || stopRequested.load() != 0;
    }) && stopRequested.load() == 0;
}

void CHttpServer::AcceptWaitingConnections(CTcpSocket& listener) {
    while (stopRequested.load() == 0) {
        if (GetOpenConnections() >= connectionCap) return;
        int handle = -1;
        sockaddr_in peer{};
        if (!listener.Accept(handle, peer)) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            if (errno == EMFILE || errno == ENFILE) {
                // Out of descriptors: the waiting client would stay queued and the listener
                // would spin. Use the spare descriptor to take it and close it at once.
                if (spareHandle != -1) {
                    close(spareHandle);
                    spareHandle = -1;
                    if (listener.Accept(handle, peer)) close(handle);
                }
                spareHandle = OpenSpareDescriptor();
            }
            if (errno != ECONNABORTED) std::this_thread::sleep_for(kBackOff);
            return;
        }
        if (!HandOver(handle, peer)) {
            close(handle);
            std::this_thread::sleep_for(kBackOff);
            return;
        }
    }
}

bool CHttpServer::HandOver(int handle, const sockaddr_in& peerAddress) {
    CObject* object = settings.clientClass->CreateObject();
    auto* client = dynamic_cast<CHttpClient*>(object);
    if (client == nullptr) {
        delete object;
        return false;
    }
    client->server = this;
    {
        std::lock_guard lock(connectionsMutex);
        client->nextOpen = connections;
        if (connections) connections->previousOpen = client;
        connections = client;
        openConnections.fetch_add(1, std::memory_order_relaxed);
    }
    if (client->StartConnection(handle, peerAddress)) return true;

    UnregisterConnection(client);
    client->clientSocket.Detach();  // the caller closes the handle
    delete client;
    return false;
}

bool CHttpServer::StartConnectionThread(ConnectionThreads::Job job, void* client) {
    return threads.Run(job, client);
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

}  // namespace orvane
