// Orvane's entry point: the window, the console, or the settings tool.

#include <iostream>

#include "app/CommandLine.h"
#include "app/ConfigCommand.h"
#include "app/ConsoleFrontEnd.h"
#include "platform/ResourceLimits.h"
#include "server/CHttpServer.h"
#include "settings/CServerSettings.h"
#ifdef ORVANE_HAVE_WINDOW
#include "ui/WindowFrontEnd.h"
#endif

namespace {

int RunConsole() {
    orvane::CHttpServer server;
    return orvane::RunConsoleFrontEnd(server);
}

int RunWindowOrConsole([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifdef ORVANE_HAVE_WINDOW
    if (orvane::CanOpenDisplay()) return orvane::RunWindowFrontEnd(argc, argv);
    std::cerr << "orvane: no display could be opened; running without a window (as --headless)\n";
#else
    std::cerr << "orvane: built without a window; running as --headless\n";
#endif
    return RunConsole();
}

}  // namespace

int main(int argc, char** argv) {
    orvane::RaiseDescriptorLimit();
    orvane::CommandLine command = orvane::ParseCommandLine(argc, argv);
    switch (command.mode) {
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
            return orvane::RunConfigCommand(command.configArguments, settings, std::cout, std::cerr);
        }
        case orvane::RunMode::console:
            return RunConsole();
        case orvane::RunMode::window:
            break;
    }
    return RunWindowOrConsole(argc, argv);
}
