#pragma once
// The main window: a menu bar over the log view. Menu commands and the two private events
// are turned into calls on the log view.

#include <QMainWindow>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "ui/CommandTarget.h"

class QAction;
class QLabel;
class QMenu;

namespace orvane {

class CLogView;

class CMainFrame : public QMainWindow, public ICommandTarget {
    Q_OBJECT

  public:
    // `application` gets the commands that neither the view nor the frame handles.
    CMainFrame(const std::u16string& settingsPath, ICommandTarget* application);
    ~CMainFrame() override;

    CLogView& GetLogView() { return *logView; }

    // Offers the command to the log view, then to the frame, then to the application.
    void RouteCommand(int id);
    // Asks the same chain for the state of every menu item, and shows the server's state in
    // the status bar.
    void UpdateCommandStates();

    bool OnCommand(int id) override;
    bool OnUpdateCommand(int id, CommandState& state) override;

    // How the stop-and-exit event ends the process. Tests keep their process alive.
    std::function<void(int exitCode)> exitProcess;

  protected:
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    static const std::array<CommandEntry<CMainFrame>, 4> commandMap;

    void StartServer();
    void ShowServerStatus();
    void ShowTitle();
    void OnStartServer();
    void OnStopServer();
    void OnSettings();
    void OnShare();

    void CreateMenus();
    void AddCommand(QMenu& menu, const QString& text, int id, const char* name);
    void RouteUpdate(int id, CommandState& state);

    CLogView* logView = nullptr;               // the central widget, deleted with the frame
    QLabel* serverStatus = nullptr;            // in the status bar
    std::vector<std::string> serverAddresses;  // found when the server starts
    std::vector<std::string> serverUrls;       // the same, as addresses to type
    std::string startFailure;                  // why the last start failed
    ICommandTarget* application = nullptr;
    std::vector<QAction*> commandActions;
};

}  // namespace orvane
