#pragma once
// The application: creates the main window, starts the server when the command line asks
// for it, and handles About and Exit.

#include <QApplication>
#include <array>
#include <memory>
#include <string>

#include "ui/CommandTarget.h"

namespace orvane {

class CMainFrame;
class SignalEvents;

class CServerApp : public ICommandTarget {
  public:
    // `argc` must outlive the application. An empty `settingsPath` means the process's
    // settings file. `startAtOnce` starts the server once the window is shown.
    CServerApp(int& argc, char** argv, std::u16string settingsPath = {}, bool startAtOnce = false);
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
    bool startAtOnce = false;
    std::unique_ptr<CMainFrame> mainFrame;
    std::unique_ptr<SignalEvents> signalEvents;
};

}  // namespace orvane
