// Orvane's entry point: the window, the console, or the settings tool.

#include <iostream>

#include "app/CommandLine.h"
#include "app/ConfigCommand.h"
#include "app/ConsoleFrontEnd.h"
#include "platform/ResourceLimits.h"
#include "server/CHttpServer.h"
#include "settings/CServerSettings.h"
#include "settings/SettingsLocation.h"
#ifdef ORVANE_HAVE_WINDOW
#include "ui/WindowFrontEnd.h"
#endif

namespace {

// No window can open: a reason to end, since a server started in the terminal over ssh is one
// nobody asked for.
constexpr int kNoDisplay = 2;

int RunConsole() {
    orvane::CHttpServer server;
    return orvane::RunConsoleFrontEnd(server);
}

int NoWindow(const char* why, bool startAtOnce) {
    if (startAtOnce) {
        std::cerr << "orvane: " << why << "; serving in the terminal (Ctrl+C stops it)\n";
        return RunConsole();
    }
    std::cerr << "orvane: " << why << ".\n"
              << "To serve without a window: orvane --headless (or: orvane start)\n";
    return kNoDisplay;
}

int RunWindowOrSayWhyNot([[maybe_unused]] int argc, [[maybe_unused]] char** argv,
                         bool startAtOnce) {
#ifdef ORVANE_HAVE_WINDOW
    if (orvane::CanOpenDisplay()) return orvane::RunWindowFrontEnd(argc, argv, startAtOnce);
    std::string platform = orvane::ChosenQtPlatform();
    if (!platform.empty()) {
        // The user chose the platform; serving in the terminal instead is not what was asked.
        std::cerr << "orvane: QT_QPA_PLATFORM=" << platform
                  << " was chosen, but it cannot open a display here.\n"
                  << "Unset it to let Orvane look for a display, or serve without a window: "
                     "orvane --headless\n";
        return kNoDisplay;
    }
    return NoWindow("there is no display to open the window on", startAtOnce);
#else
    return NoWindow("this build of Orvane has no window", startAtOnce);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    orvane::RaiseDescriptorLimit();
    orvane::CommandLine command = orvane::ParseCommandLine(argc, argv);
    orvane::NameSettingsFileForProcess(command.settingsFile);
    switch (command.mode) {
        case orvane::RunMode::refused:
            std::cerr << "orvane: " << command.refusal << "\nSee: orvane --help\n";
            return 2;
        case orvane::RunMode::help:
            std::cout << orvane::UsageText();
            return 0;
        case orvane::RunMode::version:
            std::cout << orvane::VersionText();
            return 0;
        case orvane::RunMode::config: {
            if (!command.configArguments.empty() && command.configArguments[0] == "--help") {
                orvane::PrintConfigHelp(std::cout);
                return 0;
            }
            orvane::CServerSettings settings;
            return orvane::RunConfigCommand(command.configArguments, settings, std::cout,
                                            std::cerr);
        }
        case orvane::RunMode::console:
            return RunConsole();
        case orvane::RunMode::window:
            break;
    }
    return RunWindowOrSayWhyNot(argc, argv, command.startAtOnce);
}
