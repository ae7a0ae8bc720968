#pragma once
// One accepted connection, served on a thread of its own: read one request head, parse it,
// answer, log, close. Every step is virtual so that a derived class named in the settings'
// `clientClass` can replace it.

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "net/CTcpSocket.h"
#include "platform/Clock.h"
#include "platform/RuntimeClass.h"
#include "server/HttpRequest.h"
#include "settings/CAliasTable.h"

namespace orvane {

class ConnectionHost;

class CHttpClient : public CObject {
  public:
    static const RuntimeClass runtimeClass;  // "CHttpClient", creatable by name

    CHttpClient() = default;
    ~CHttpClient() override;
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    const RuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }

    // Called on the thread that accepted the connection, which from then on is the
    // connection's own: takes the socket over and serves it. A connection that has sent
    // nothing yet is handed to the server's waiting room instead, when it has one, and comes
    // back through ResumeConnection on another object. The caller deletes the object.
    void StartConnection(int handle, const sockaddr_in& peerAddress);
    // As StartConnection, for a connection back from the waiting room with its first bytes
    // (or its client's close), after `silentForMs` without a byte.
    void ResumeConnection(int handle, const sockaddr_in& peerAddress, int32_t silentForMs);

    virtual void SendError(int code);
    virtual void SendMoved(const std::u16string& location);
    virtual void SendUnauthorized(const std::u16string& realm);
    virtual void SendFile(const std::u16string& localPath);
    virtual bool MapURLToPath(std::u16string& localPath);
    virtual bool IsValidRequest();
    virtual const AliasEntry* FindAlias(const std::u16string& directory);
    virtual void LogRequest(int status, int64_t length);

    bool ParseRequest(char* head) { return orvane::ParseRequest(head, request); }

    ConnectionHost* server = nullptr;
    CTcpSocket clientSocket;
    CHttpRequest request;

  private:
    friend class CHttpServer;  // links open connections through these two
    CHttpClient* previousOpen = nullptr;
    CHttpClient* nextOpen = nullptr;

    void Open(int handle, const sockaddr_in& peerAddress);
    void ServeConnection(int32_t silentForMs, bool mayWaitElsewhere);
    std::string OpenAnswer(int code, const SystemTime& now);
    void SendPage(int code, int pageId, std::string* block);
    void Finish(bool answered, bool clientMaySend);

    // The alias table one request maps through, held for the whole mapping: the Settings
    // dialog may publish a new one meanwhile.
    std::shared_ptr<const CAliasTable> aliases;
};

// The key the content type is looked up by: from the last '.' of the local path to its end,
// or the whole path when it holds no '.'.
std::u16string_view ExtensionKey(std::u16string_view localPath);

}  // namespace orvane
