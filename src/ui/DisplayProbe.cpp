// Whether the window can run at all: Qt aborts the process when it cannot open its display,
// so the program asks first and says so instead.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QLibraryInfo>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "ui/WindowFrontEnd.h"

namespace orvane {
namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// A set DISPLAY says nothing about whether a server is behind it.
bool CanConnectToX() {
    if (!IsSet("DISPLAY")) return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool connected = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return connected;
}

std::string WaylandSocketPath() {
    const std::string name = std::getenv("WAYLAND_DISPLAY");
    if (name.front() == '/') return name;
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    return runtimeDir ? std::string(runtimeDir) + "/" + name : std::string();
}

bool CanConnectToWayland() {
    if (!IsSet("WAYLAND_DISPLAY")) return false;
    const std::string path = WaylandSocketPath();
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int handle = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0) return false;
    const bool connected =
        connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(handle);
    return connected;
}

// Qt talks Wayland only through a plugin that a desktop may not have installed.
bool HaveWaylandPlugin() {
    namespace fs = std::filesystem;
    const fs::path platforms =
        fs::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()) / "platforms";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(platforms, error)) {
        if (entry.path().filename().string().starts_with("libqwayland")) return true;
    }
    return false;
}

// A platform Qt would try: xcb and wayland need their display server; the others (offscreen,
// minimal, vnc, eglfs, linuxfb) draw without one, so there is nothing to probe.
bool CanOpenPlatform(std::string_view name) {
    name = name.substr(0, name.find(':'));  // "xcb:option=value"
    if (name == "xcb") return CanConnectToX();
    if (name.starts_with("wayland")) return CanConnectToWayland() && HaveWaylandPlugin();
    return true;
}

}  // namespace

std::string ChosenQtPlatform() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return platform ? platform : "";
}

bool CanOpenDisplay() {
    const std::string chosen = ChosenQtPlatform();
    if (!chosen.empty()) {
        // Qt tries the platforms of a list such as "wayland;xcb" in turn.
        std::string_view rest = chosen;
        while (!rest.empty()) {
            const size_t end = std::min(rest.find(';'), rest.size());
            const std::string_view name = rest.substr(0, end);
            if (!name.empty() && CanOpenPlatform(name)) return true;
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
        return false;
    }
    if (CanConnectToX()) return true;
    return CanConnectToWayland() && HaveWaylandPlugin();
}

}  // namespace orvane
