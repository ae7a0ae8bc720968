#pragma once
// The main window's client area: owns the one server, shows its log and carries out the
// user's Start, Stop and Settings.

#include <QTimer>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "server/ILogOwner.h"
#include "ui/CommandTarget.h"
#include "ui/PendingLog.h"

namespace orvane {

class CHttpServer;
class LogTextView;

class CLogView : public QWidget, public ICommandTarget, public ILogOwner {
    Q_OBJECT

  public:
    // The server's settings come from `settingsPath`, or from the process's settings file
    // when it is empty.
    explicit CLogView(const std::u16string& settingsPath, QWidget* parent = nullptr);
    ~CLogView() override;

    void StartServer();
    void StopServer();
    void EditSettings();
    // Serves `folder` (a dropped one) at "/" or at "/<its name>/", as the user answers;
    // the change acts at once and is saved as the Settings dialog's are.
    void ServeFolder(const QString& folder);
    // Says again what will be served where, for as long as the log is empty.
    void UpdatePlaceholder();
    // Ends the server for good: stops it, shuts its connections down and waits for them,
    // and detaches the log, so that no server thread is left running.
    void DestroyServer();

    CHttpServer* GetServer() { return server.get(); }
    bool IsRunning() const { return running != 0; }

    bool OnCommand(int id) override;
    bool OnUpdateCommand(int id, CommandState& state) override;
    void LogAppended(const std::u16string& text) override;

    // The view keeps the most recent lines only, like the server's own log text.
    static constexpr int kLogLineLimit = 100000;

    LogTextView& GetLogTextView() { return *logEdit; }
    // The longest time one update of the view took so far, for the benchmarks.
    std::chrono::nanoseconds LongestLogUpdate() const { return longestLogUpdate; }

  private:
    static const std::array<UpdateEntry<CLogView>, 2> updateMap;

    void OnUpdateStartServer(CommandState& state);
    void OnUpdateStopServer(CommandState& state);
    void ShowPendingLog();
    // Saves the settings, telling the user when that fails and why.
    void SaveSettings();

    std::unique_ptr<CHttpServer> server;
    LogTextView* logEdit = nullptr;
    int32_t running = 0;

    PendingLog pendingLog{kLogLineLimit};
    QTimer logUpdateTimer;
    std::chrono::nanoseconds longestLogUpdate{0};
};

}  // namespace orvane
