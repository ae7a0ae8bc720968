#pragma once
// The window front-end, for the program's entry point.

#include <string>

namespace orvane {

// True when a display can really be opened (a set DISPLAY with no server behind it is not
// enough). When QT_QPA_PLATFORM names the platforms to use, only those are tried: xcb and
// wayland are probed like the defaults, others (offscreen, vnc, ...) need no display.
bool CanOpenDisplay();
// The platforms QT_QPA_PLATFORM names, or empty when it is not set.
std::string ChosenQtPlatform();

// Runs the window until it is closed or told to stop; returns the process's exit code.
// `startAtOnce` starts the server as soon as the window is shown.
int RunWindowFrontEnd(int argc, char** argv, bool startAtOnce);

}  // namespace orvane
