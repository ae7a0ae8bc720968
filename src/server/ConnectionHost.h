#pragma once
// What a connection needs of the server that accepted it: the settings, the content types,
// the limits, the log and the registry of open connections. CHttpServer is the one host;
// the connection knows it only through this, so the two need not include each other.

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "server/CMimeTypeCache.h"
#include "server/EngineLimits.h"
#include "settings/CServerSettings.h"

namespace orvane {

class CHttpClient;

class ConnectionHost {
  public:
    virtual CServerSettings& GetSettings() = 0;
    virtual CMimeTypeCache& GetMimeTypes() = 0;
    virtual const EngineLimits& Limits() const = 0;
    // Appends complete lines ("...\r\n") to the log.
    virtual void AppendLog(const std::u16string& text) = 0;

    // A connection stays registered while its socket is open, so that the host can shut it
    // down when it goes away; it leaves before it closes the descriptor, so a reused
    // descriptor is never touched.
    virtual void RegisterConnection(CHttpClient* client) = 0;
    virtual void UnregisterConnection(CHttpClient* client) = 0;
    // How long the kernel holds a silent connection before accept returns it; 0: not at all.
    virtual int32_t AcceptDeferralMs() const = 0;
    // Takes over a connection, not registered, that has sent nothing for `silentForMs`: it
    // waits without a thread until its first bytes come. False, the handle still the
    // caller's, when it cannot.
    virtual bool ParkSilentConnection(int handle, const sockaddr_in& peerAddress,
                                      int32_t silentForMs) = 0;
    // Set once the host is going away: connections stop waiting and end.
    virtual const std::atomic<bool>& ClosingFlag() const = 0;

  protected:
    ~ConnectionHost() = default;
};

}  // namespace orvane
