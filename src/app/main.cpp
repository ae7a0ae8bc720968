// Orvane's entry point: the window, the console, or the settings tool.

#include <filesystem>
#include <iostream>

#include "app/CommandLine.h"
#include "app/ConfigCommand.h"
#include "app/ConsoleFrontEnd.h"
#include "app/FolderChoice.h"
#include "app/StartNotes.h"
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
// The same 2 as kNoDisplay and kConfigRefused.
constexpr int kRefused = 2;

// The reason and the usage synopsis go to standard error, leaving standard output empty.
int Refuse(const std::string& why) {
    std::cerr << "orvane: " << why << "\n" << orvane::UsageSynopsis() << "See: orvane --help\n";
    return kRefused;
}

// A folder named on the command line is served for this run only; the saved settings are
// neither read nor written. Returns 0, or the exit code of a refusal.
int ServeFolderForThisRun(const orvane::CommandLine& command) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path folder = fs::absolute(command.folder, error).lexically_normal();
    if (!error && folder.has_parent_path() && !folder.has_filename()) folder = folder.parent_path();
    // A failed absolute, a failed status check or a non-folder all refuse. exists then tells a
    // file apart from nothing at all, and an error there counts as no such folder.
    if (error || !fs::is_directory(folder, error)) {
        bool exists = !error && fs::exists(folder, error);
        std::cerr << "orvane: " << command.folder
                  << (exists ? ": not a folder" : ": no such folder") << "\n";
        return kRefused;
    }
    // --yes skips the private-files check. Without it, any warning refuses the run and names the
    // flag that would serve the folder anyway.
    if (!command.yes) {
        std::string warning = orvane::PrivateFolderWarning(folder.string());
        if (!warning.empty()) {
            std::cerr << "orvane: " << warning << ".\n"
                      << "To serve " << folder.string() << " all the same, add --yes.\n";
            return kRefused;
        }
    }
    // Without --port, the folder is served on kFolderPort.
    orvane::ServeFolderForThisRunOnly(command.port.value_or(orvane::kFolderPort), folder.string());
    return 0;
}

int RunConsole(const orvane::CommandLine& command) {
    orvane::ConsoleOptions options;
    options.qr = command.qr;
    // With --settings FILE, the advice names that file, quoted for the shell, so the suggested
    // config command edits the settings this run uses.
    if (!command.settingsFile.empty())
        options.configCommand =
            "orvane --settings " + orvane::ShellWord(command.settingsFile) + " config";
    orvane::CHttpServer server;
    return orvane::RunConsoleFrontEnd(server, options);
}

int NoWindow(const char* why, const orvane::CommandLine& command) {
    // Only when a start was asked for does the missing window fall back to serving in the
    // terminal; otherwise the run ends with kNoDisplay and a hint.
    if (command.startAtOnce) {
        std::cerr << "orvane: " << why << "; serving in the terminal (Ctrl+C stops it)\n";
        return RunConsole(command);
    }
    std::cerr << "orvane: " << why << ".\n"
              << "To serve without a window: orvane --headless (or: orvane start)\n";
    return kNoDisplay;
}

int RunWindowOrSayWhyNot([[maybe_unused]] int argc, [[maybe_unused]] char** argv,
                         const orvane::CommandLine& command) {
#ifdef ORVANE_HAVE_WINDOW
    // An openable display wins. Failing that, a platform chosen through QT_QPA_PLATFORM refuses
    // rather than falling back to the terminal.
    if (orvane::CanOpenDisplay()) return orvane::RunWindowFrontEnd(argc, argv, command.startAtOnce);
    std::string platform = orvane::ChosenQtPlatform();
    if (!platform.empty()) {
        // The user chose the platform; serving in the terminal instead is not what was asked.
        std::cerr << "orvane: QT_QPA_PLATFORM=" << platform
                  << " was chosen, but it cannot open a display here.\n"
                  << "Unset it to let Orvane look for a display, or serve without a window: "
                     "orvane --headless\n";
        return kNoDisplay;
    }
    return NoWindow("there is no display to open the window on", command);
#else
    // Without window support, the same fallback applies as when there is no display.
    return NoWindow("this build of Orvane has no window", command);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    orvane::RaiseDescriptorLimit();
    orvane::CommandLine command = orvane::ParseCommandLine(argc, argv);
    // Done before the mode switch, so every mode below, config included, works on the file given
    // with --settings.
    orvane::NameSettingsFileForProcess(command.settingsFile);
    switch (command.mode) {
        case orvane::RunMode::refused:
            return Refuse(command.refusal);
        case orvane::RunMode::help:
            std::cout << orvane::UsageText();
            return 0;
        case orvane::RunMode::version:
            std::cout << orvane::VersionText();
            return 0;
        case orvane::RunMode::config: {
            // Only a first word of --help shows the config help; --help anywhere else goes to
            // RunConfigCommand with the other words.
            if (!command.configArguments.empty() && command.configArguments[0] == "--help") {
                orvane::PrintConfigHelp(std::cout);
                return 0;
            }
            orvane::CServerSettings settings;
            return orvane::RunConfigCommand(command.configArguments, settings, std::cout,
                                            std::cerr);
        }
        case orvane::RunMode::console:
        case orvane::RunMode::window:
            break;
    }
    // With a folder, the port travels through ServeFolderForThisRun, and a refused folder ends the
    // run before any front end starts. Only without a folder does --port apply on its own.
    if (!command.folder.empty()) {
        if (int refused = ServeFolderForThisRun(command)) return refused;
    } else if (command.port) {
        orvane::UsePortForThisRun(*command.port);
    }
    // Window mode, and any mode not handled above, tries the window first.
    if (command.mode == orvane::RunMode::console) return RunConsole(command);
    return RunWindowOrSayWhyNot(argc, argv, command);
}
