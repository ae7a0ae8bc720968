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
#include "server/ConnectionHost.h"
#include "server/HtmlPages.h"
#include "server/PathMapping.h"
#include "server/RequestReader.h"
#include "server/ResponseHeaders.h"

namespace orvane {

namespace {

CObject* CreateHttpClient() {
    return new (std::nothrow) CHttpClient;
}

bool IsLater(const SystemTime& a, const SystemTime& b) {
    auto key = [](const SystemTime& t) {
        return std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliseconds);
    };
    return key(a) > key(b);
}

}  // namespace

const RuntimeClass CHttpClient::runtimeClass{"CHttpClient", &CreateHttpClient};

CHttpClient::~CHttpClient() {
    server = nullptr;
}

std::u16string_view ExtensionKey(std::u16string_view localPath) {
    size_t dot = localPath.rfind(u'.');
    return dot == std::u16string_view::npos ? localPath : localPath.substr(dot);
}

void CHttpClient::StartConnection(int handle, const sockaddr_in& peerAddress) {
    Open(handle, peerAddress);
    ServeConnection(0, true);
}

void CHttpClient::ResumeConnection(int handle, const sockaddr_in& peerAddress,
                                   int32_t silentForMs) {
    Open(handle, peerAddress);
    ServeConnection(silentForMs, false);
}

void CHttpClient::Open(int handle, const sockaddr_in& peerAddress) {
    clientSocket.AttachAccepted(handle);
    clientSocket.SetSendDeadline(server->Limits().sendDeadlineMs);
    request.peerAddress = peerAddress;
    server->RegisterConnection(this);
}

void CHttpClient::ServeConnection(int32_t silentForMs, bool mayWaitElsewhere) {
    RequestHead head;
    HeadReadLimits limits;
    limits.timeLimitMs = server->GetSettings().requestTimeoutMs;
    limits.headDeadlineMs = server->Limits().headDeadlineMs;
    limits.maxHeadBytes = server->Limits().maxHeadBytes;
    limits.silentForMs = silentForMs;
    limits.returnIfSilent = mayWaitElsewhere;
    limits.abandon = &server->ClosingFlag();
    HeadOutcome outcome = ReadRequestHead(clientSocket, head, limits);
    if (outcome == HeadOutcome::silent) {
        // Accepted without a byte: the kernel held it back for its whole deferral first. It
        // waits on in the waiting room, without this thread, or here when the room cannot
        // take it.
        limits.silentForMs = server->AcceptDeferralMs();
        server->UnregisterConnection(this);
        if (server->ParkSilentConnection(clientSocket.Handle(), request.peerAddress,
                                         limits.silentForMs)) {
            clientSocket.Detach();
            return;
        }
        server->RegisterConnection(this);
        limits.returnIfSilent = false;
        outcome = ReadRequestHead(clientSocket, head, limits);
    }
    if (outcome == HeadOutcome::failed) {
        Finish(false, false);
        return;
    }
    bool clientMaySend = head.HasBytesAfterHead() || HeadAnnouncesBody(head.Text());
    // A malformed head is parsed all the same: its request line goes to the log, and its
    // version decides whether the 400 answer carries headers.
    bool parsed = ParseRequest(head.Text());
    if (!parsed || outcome == HeadOutcome::malformed || !IsValidRequest()) {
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
    clientMaySend =
        clientMaySend || (request.method != HttpMethod::Get && request.method != HttpMethod::Head);
    Finish(true, clientMaySend);
}

void CHttpClient::Finish(bool answered, bool clientMaySend) {
    // An answered client may still be sending (a body, anything after the blank line);
    // closing with unread input would reset the connection and could lose the answer.
    // Drain while the server can still shut the socket down, then leave its registry before
    // the descriptor is released.
    if (answered) {
        const EngineLimits& limits = server->Limits();
        clientSocket.FinishAnswer(clientMaySend, limits.drainMs, limits.drainBytes,
                                  &server->ClosingFlag());
    }
    server->UnregisterConnection(this);
    clientSocket.Close();
}

bool CHttpClient::IsValidRequest() {
    return true;
}

void CHttpClient::SendError(int code) {
    if (!request.WantsHeaders()) return SendPage(code, PageForError(code), nullptr);
    std::string block = OpenAnswer(code, CurrentUtcTime());
    SendPage(code, PageForError(code), &block);
}

void CHttpClient::SendMoved(const std::u16string& location) {
    std::string block = OpenAnswer(301, CurrentUtcTime());
    AppendLocationHeader(block, location);
    SendPage(301, PageForAnswer(301), &block);
}

void CHttpClient::SendUnauthorized(const std::u16string& realm) {
    std::string block = OpenAnswer(401, CurrentUtcTime());
    AppendAuthenticateHeader(block, realm);
    SendPage(401, PageForAnswer(401), &block);
}

std::string CHttpClient::OpenAnswer(int code, const SystemTime& now) {
    return OpenAnswerBlock(code, now, server->GetSettings().serverName);
}

// `block`, opened by the caller, is closed here; without one (a simple request) the page goes
// out alone. A send that fails ends the answer: the rest would only wait out its deadline.
void CHttpClient::SendPage(int code, int pageId, std::string* block) {
    std::span<const unsigned char> page;
    if (pageId != 0 && !LoadHtmlPage(pageId, page)) page = {};
    const int64_t length = static_cast<int64_t>(page.size());
    bool sending = true;
    if (block) {
        const std::string& head = CloseAnswerBlock(*block, length, u"text/html");
        sending = SendHeaderBytes(head, clientSocket, length > 0);
    }
    if (sending) clientSocket.Send(page.data(), length);
    LogRequest(code, length);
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

    std::string block;
    if (request.WantsHeaders()) {
        std::u16string_view contentType =
            server->GetMimeTypes().GetContentType(ExtensionKey(localPath));
        block = OpenAnswer(200, now);
        if (lastWrite) AppendLastModifiedHeader(block, *lastWrite);
        CloseAnswerBlock(block, size, contentType);
    }
    if (request.method == HttpMethod::Get) {
        // Exactly the announced length: a file that grows meanwhile is cut there, and one
        // that shrinks ends the connection short rather than padding or hanging it.
        clientSocket.SendHeadAndFile(block, file.Descriptor(), size);
    } else {
        SendHeaderBytes(block, clientSocket);
    }
    LogRequest(200, size);
}

bool CHttpClient::MapURLToPath(std::u16string& localPath) {
    aliases = server->GetSettings().AliasSnapshot();
    bool mapped = MapUrlToLocalPath(
        PathForMapping(request.path),
        [this](const std::u16string& directory) { return FindAlias(directory); }, localPath);
    aliases.reset();
    return mapped;
}

const AliasEntry* CHttpClient::FindAlias(const std::u16string& directory) {
    if (!aliases) aliases = server->GetSettings().AliasSnapshot();
    return aliases ? FindAliasIn(*aliases, directory) : nullptr;
}

void CHttpClient::LogRequest(int /*status*/, int64_t /*length*/) {
    int64_t seconds = CurrentUnixSeconds();
    if (DebugOutputEnabled()) {
        char diagnostic[48];
        int length =
            std::snprintf(diagnostic, sizeof diagnostic, "time_t = %" PRId64 "\n", seconds);
        DebugOutput(std::string_view(diagnostic, static_cast<size_t>(length)));
    }
    server->AppendLog(
        FormatAccessLine(request.peerAddress, LocalTime(seconds), request.requestLine));
}

}  // namespace orvane
