#pragma once
// The application: creates the main window, starts the server when the command line asks
// for it, and handles About and Exit.

#include <QApplication>
#include <QStringList>
#include <array>
#include <memory>
#include <string>

#include "ui/CommandTarget.h"

namespace orvane {

class CMainFrame;
class SignalEvents;

// True when the arguments after the program's name are exactly "start".
bool IsStartCommandLine(const QStringList& arguments);

class CServerApp : public ICommandTarget {
  public:
    // `argc` must outlive the application. An empty `settingsPath` means settings.dat
    // beside the executable.
    CServerApp(int& argc, char** argv, std::u16string settingsPath = {});
    ~CServerApp();

    CServerApp(const CServerApp&) = delete;
    CServerApp& operator=(const CServerApp&) = delete;

    // Creates and shows the main window and hooks up the signals; false ends the program.
    bool InitInstance();
    // Runs the event loop until the main window closes; returns the exit code.
    int Run();

    // Makes a new main window the application's one (tests give each its own settings).
    CMainFrame& CreateMainFrame(const std::u16string& settingsPath);
    void DestroyMainFrame();
    CMainFrame* GetMainFrame() { return mainFrame.get(); }
    QApplication& Application() { return application; }

    bool OnCommand(int id) override;
    bool OnUpdateCommand(int id, CommandState& state) override;

  private:
    static const std::array<CommandEntry<CServerApp>, 2> commandMap;

    void OnAppAbout();
    void OnAppExit();

    QApplication application;
    std::u16string settingsPath;
    std::unique_ptr<CMainFrame> mainFrame;
    std::unique_ptr<SignalEvents> signalEvents;
};

}  // namespace orvane
