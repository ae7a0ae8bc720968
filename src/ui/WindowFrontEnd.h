#pragma once
// The window front-end, for the program's entry point.

namespace orvane {

// True when a display can really be opened (a set DISPLAY with no server behind it is not
// enough). Honours QT_QPA_PLATFORM when it is set, without probing.
bool CanOpenDisplay();

// Runs the window until it is closed or told to stop; returns the process's exit code.
int RunWindowFrontEnd(int argc, char** argv);

}  // namespace orvane
