#pragma once
// Menu command ids and the two private events another program uses to start and stop the
// server. The values are part of the program's outside interface: keep them.

#include <QEvent>

namespace orvane {

constexpr int ID_START_SERVER = 32771;
constexpr int ID_STOP_SERVER = 32772;
constexpr int ID_SETTINGS = 32773;
constexpr int ID_SHARE = 32774;
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_APP_EXIT = 57665;

// Both lie in Qt's user event range (1000..65535), so they are usable as event types as is.
constexpr QEvent::Type WM_APP_STARTSERVER = static_cast<QEvent::Type>(1034);
constexpr QEvent::Type WM_APP_STOPANDEXIT = static_cast<QEvent::Type>(1035);

}  // namespace orvane
