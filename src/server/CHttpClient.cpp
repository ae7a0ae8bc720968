#include "server/CHttpClient.h"

#include <cinttypes>
#include <cstdio>
#include <new>
#include <span>
#include <tuple>

#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/FileSystem.h"
#include "server/AccessLog.h"
#include "server/CHttpServer.h"
#include "server/HtmlPages.h"
#include "server/PathMapping.h"
#include "server/RequestReader.h"
#include "server/ResponseHeaders.h"

namespace orvane {

namespace {

CObject* CreateHttpClient() { return new (std::nothrow) CHttpClient; }

int PageForError(int code) {
    switch (code) {
        case 400: return kPageBadRequest;
        case 404: return kPageNotFound;
        case 500: return kPageServerError;
        case 501: return kPageNotImplemented;
        default: return 0;
    }
}

bool IsLater(const SystemTime& a, const SystemTime& b) {
    auto key = [](const SystemTime& t) {
        return std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliseconds);
    };
    return key(a) > key(b);
}

}  // namespace

const RuntimeClass CHttpClient::runtimeClass{"CHttpClient", &CreateHttpClient};

CHttpClient::~CHttpClient() { server = nullptr; }

std::u16string ExtensionKey(std::u16string_view localPath) {
    size_t dot = localPath.rfind(u'.');
    return std::u16string(dot == std::u16string_view::npos ? localPath : localPath.substr(dot));
}

void CHttpClient::StartConnection(int handle, const sockaddr_in& peerAddress) {
    clientSocket.Attach(handle);
    request.peerAddress = peerAddress;
    server->RegisterConnection(this);
    ServeConnection();
}

void CHttpClient::ServeConnection() {
    RequestHead head;
    HeadReadLimits limits;
    limits.timeLimitMs = server->GetSettings().requestTimeoutMs;
    limits.headDeadlineMs = server->headDeadlineMs;
    limits.abandon = &server->ClosingFlag();
    if (!ReadRequestHead(clientSocket, head, limits)) {
        Finish(false, false);
        return;
    }
    bool clientMaySend = head.HasBytesAfterHead() || HeadAnnouncesBody(head.Text());
    if (!ParseRequest(head.Text()) || !IsValidRequest()) {
        SendError(400);
    } else if (request.method == HttpMethod::Get || request.method == HttpMethod::Head) {
        std::u16string localPath;
        if (MapURLToPath(localPath)) {
            SendFile(localPath);
        } else {
            SendError(404);
        }
    } else {
        SendError(501);
    }
    clientMaySend = clientMaySend || (request.method != HttpMethod::Get && request.method != HttpMethod::Head);
    Finish(true, clientMaySend);
}

void CHttpClient::Finish(bool answered, bool clientMaySend) {
    // An answered client may still be sending (a body, anything after the blank line);
    // closing with unread input would reset the connection and could lose the answer.
    // Drain while the server can still shut the socket down, then leave its registry before
    // the descriptor is released.
    if (answered) clientSocket.FinishAnswer(clientMaySend, &server->ClosingFlag());
    server->UnregisterConnection(this);
    clientSocket.Close();
}

bool CHttpClient::IsValidRequest() { return true; }

void CHttpClient::SendError(int code) {
    std::span<const unsigned char> page;
    int pageId = PageForError(code);
    if (pageId != 0 && !LoadHtmlPage(pageId, page)) page = {};

    if (request.WantsHeaders()) {
        std::u16string block;
        AppendStatusLine(block, code);
        AppendDateHeader(block, CurrentUtcTime());
        AppendServerHeader(block, server->GetSettings().serverName);
        AppendAllowHeader(block);
        AppendContentLengthHeader(block, static_cast<int64_t>(page.size()));
        AppendContentTypeHeader(block, u"text/html");
        SendHeaders(block, clientSocket, !page.empty());
    }
    clientSocket.Send(page.data(), static_cast<int64_t>(page.size()));
    LogRequest(code, static_cast<int64_t>(page.size()));
}

void CHttpClient::SendMoved(const std::u16string& location) {
    SendPageAnswer(301, kPageMoved, u"Location", location);
}

void CHttpClient::SendUnauthorized(const std::u16string& realm) {
    SendPageAnswer(401, kPageUnauthorized, u"WWW-Authenticate", realm);
}

// The 301 and 401 answers: always with headers, whatever the request's version.
void CHttpClient::SendPageAnswer(int code, int pageId, std::u16string_view extraHeaderName,
                                 const std::u16string& extraHeaderValue) {
    std::span<const unsigned char> page;
    if (!LoadHtmlPage(pageId, page)) page = {};

    std::u16string block;
    AppendStatusLine(block, code);
    AppendDateHeader(block, CurrentUtcTime());
    AppendServerHeader(block, server->GetSettings().serverName);
    AppendAllowHeader(block);
    if (extraHeaderName == u"Location") {
        AppendLocationHeader(block, extraHeaderValue);
    } else {
        AppendAuthenticateHeader(block, extraHeaderValue);
    }
    AppendContentLengthHeader(block, static_cast<int64_t>(page.size()));
    AppendContentTypeHeader(block, u"text/html");
    SendHeaders(block, clientSocket, !page.empty());
    clientSocket.Send(page.data(), static_cast<int64_t>(page.size()));
    LogRequest(code, static_cast<int64_t>(page.size()));
}

void CHttpClient::SendFile(const std::u16string& localPath) {
    ReadableFile file;
    OpenError error = file.Open(localPath);
    if (error != OpenError::none) {
        if (error == OpenError::accessDenied && !IsDirectory(localPath)) {
            SendUnauthorized(request.path);
        } else {
            SendError(404);
        }
        return;
    }

    // Last-Modified is never later than Date.
    SystemTime now = CurrentUtcTime();
    std::optional<SystemTime> lastWrite = file.LastWriteTime();
    if (lastWrite && IsLater(*lastWrite, now)) lastWrite = now;
    const int64_t size = file.Size();

    if (request.WantsHeaders()) {
        std::u16string contentType = server->GetMimeTypes().GetContentType(ExtensionKey(localPath));
        std::u16string block;
        AppendStatusLine(block, 200);
        AppendDateHeader(block, now);
        AppendServerHeader(block, server->GetSettings().serverName);
        AppendAllowHeader(block);
        if (lastWrite) AppendLastModifiedHeader(block, *lastWrite);
        AppendContentLengthHeader(block, size);
        AppendContentTypeHeader(block, contentType);
        SendHeaders(block, clientSocket, request.method == HttpMethod::Get && size > 0);
    }
    if (request.method == HttpMethod::Get) {
        // Exactly the announced length: a file that grows meanwhile is cut there, and one
        // that shrinks ends the connection short rather than padding or hanging it.
        clientSocket.SendFileBytes(file.Descriptor(), 0, size);
    }
    LogRequest(200, size);
}

bool CHttpClient::MapURLToPath(std::u16string& localPath) {
    aliases_ = server->GetSettings().AliasSnapshot();
    bool mapped = MapUrlToLocalPath(
        PathForMapping(request.path),
        [this](const std::u16string& directory) { return FindAlias(directory); }, localPath);
    aliases_.reset();
    return mapped;
}

const AliasEntry* CHttpClient::FindAlias(const std::u16string& directory) {
    if (!aliases_) aliases_ = server->GetSettings().AliasSnapshot();
    return aliases_ ? FindAliasIn(*aliases_, directory) : nullptr;
}

void CHttpClient::LogRequest(int /*status*/, int64_t /*length*/) {
    int64_t seconds = CurrentUnixSeconds();
    if (DebugOutputEnabled()) {
        char diagnostic[48];
        int length = std::snprintf(diagnostic, sizeof diagnostic, "time_t = %" PRId64 "\n", seconds);
        DebugOutput(std::string_view(diagnostic, static_cast<size_t>(length)));
    }
    server->AppendLog(FormatAccessLine(request.peerAddress, LocalTime(seconds), request.requestLine));
}

}  // namespace orvane
