#pragma once
// The two values a settings.dat gets when Orvane creates it itself: a port this process may
// bind and a folder that can exist here. A first run that could only fail to bind, or only
// answer 404, serves nobody.

#include <cstdint>
#include <string>

#include "settings/SettingsLocation.h"

namespace orvane {

struct FirstRunValues {
    uint16_t port = 8080;
    std::u16string directory;  // served at "/"
};

// What the choice depends on, gathered from the process and the system.
struct FirstRunFacts {
    SettingsLocation location;
    std::string programFolder;  // the executable's folder, without a trailing '/'
    std::string home;           // $HOME, or the home folder the password database gives
    bool isRoot = false;
    bool hasBindCapability = false;    // CAP_NET_BIND_SERVICE in the effective set
    int unprivilegedPortStart = 1024;  // net.ipv4.ip_unprivileged_port_start
};

// Port 80 when the process may bind it, 8080 otherwise. The folder is "public_html": beside
// the executable for a copy that keeps its settings there, in the home folder otherwise
// (beside the settings file when there is no home).
FirstRunValues ChooseFirstRunValues(const FirstRunFacts& facts);

FirstRunFacts GatherFirstRunFacts(const SettingsLocation& location);

// Gathers and chooses.
FirstRunValues FirstRunValuesFor(const SettingsLocation& location);

}  // namespace orvane
