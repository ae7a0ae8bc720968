// Whether the window can run at all: Qt aborts the process when it cannot open its display,
// so the program asks first and falls back to the console.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QLibraryInfo>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "ui/WindowFrontEnd.h"

namespace orvane {
namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// A set DISPLAY says nothing about whether a server is behind it.
bool CanConnectToX() {
    if (!IsSet("DISPLAY"))
        return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool connected = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return connected;
}

std::string WaylandSocketPath() {
    const std::string name = std::getenv("WAYLAND_DISPLAY");
    if (name.front() == '/')
        return name;
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    return runtimeDir ? std::string(runtimeDir) + "/" + name : std::string();
}

bool CanConnectToWayland() {
    if (!IsSet("WAYLAND_DISPLAY"))
        return false;
    const std::string path = WaylandSocketPath();
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int handle = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0)
        return false;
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
        if (entry.path().filename().string().starts_with("libqwayland"))
            return true;
    }
    return false;
}

}  // namespace

bool CanOpenDisplay() {
    // An explicit platform (offscreen in the tests) is the user's choice: honour it.
    if (IsSet("QT_QPA_PLATFORM"))
        return true;
    if (CanConnectToX())
        return true;
    return CanConnectToWayland() && HaveWaylandPlugin();
}

}  // namespace orvane
