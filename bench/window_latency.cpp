// Longest pause of the window's event loop while the server is under load.
//
//   window_latency SETTINGS_FILE -- LOAD_COMMAND [ARGS...]
//   window_latency --memory SETTINGS_FILE
//
// Opens Orvane's real main window with its settings in SETTINGS_FILE, starts the server the
// way File > Start Server does, and ticks a 1 ms timer on the window's thread. The gap
// between two ticks is how long the loop was unable to run anything. After a quiet phase it
// runs LOAD_COMMAND (its output is passed through), and keeps measuring for a few seconds
// after it ends, while the log view catches up. Results are key=value lines. The load
// command finds the screen position of the File menu's title in ORVANE_FILE_MENU_X and
// ORVANE_FILE_MENU_Y, for clicking it from outside.
//
// With --memory it starts no server: it measures the process's resident memory with the
// window idle, after 100,000 log lines of 60 characters, and after copying them all.

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "server/CHttpServer.h"
#include "ui/CLogView.h"
#include "ui/CMainFrame.h"
#include "ui/CServerApp.h"
#include "ui/CommandIds.h"
#include "ui/LogTextView.h"

namespace {

constexpr qint64 kSettleMs = 1000;  // window mapped, server started
constexpr qint64 kQuietMs = 2000;   // baseline without load
constexpr qint64 kDrainMs = 3000;   // the log view works off what arrived during the load

struct Phase {
    const char* name;
    std::vector<double> gapsMs;
};

void Report(const Phase& phase) {
    std::vector<double> gaps = phase.gapsMs;
    std::sort(gaps.begin(), gaps.end());
    auto at = [&](double fraction) {
        return gaps.empty()
                   ? 0.0
                   : gaps[static_cast<size_t>(fraction * static_cast<double>(gaps.size() - 1))];
    };
    long over16 = std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 16.0; });
    long over50 = std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 50.0; });
    std::printf("%s_ticks=%zu\n%s_max_ms=%.1f\n%s_p99_ms=%.2f\n%s_over16ms=%ld\n%s_over50ms=%ld\n",
                phase.name, gaps.size(), phase.name, gaps.empty() ? 0.0 : gaps.back(), phase.name,
                at(0.99), phase.name, over16, phase.name, over50);
}

double ResidentMb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// Lets the event loop run for `ms`.
void RunFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

int MeasureMemory(orvane::CServerApp& app) {
    constexpr int kLines = 100000;
    orvane::CMainFrame* frame = app.GetMainFrame();
    orvane::LogTextView& view = frame->GetLogView().GetLogTextView();
    RunFor(1500);
    const double idle = ResidentMb();

    std::thread appender([&] {
        for (int i = 0; i < kLines; ++i) {
            // 60 characters and the line end, shaped like an access line.
            std::u16string line = u"[127.0.0.1 - 2026/12/12@22:50:17] \"GET /page-";
            line += QString::number(100000 + i).toStdU16String();
            line += u".html HTTP/1.0\"";
            line.resize(60, u' ');
            frame->GetLogView().GetServer()->AppendLog(line + u"\r\n");
        }
    });
    appender.join();
    while (view.Lines().LineCount() < kLines) RunFor(50);
    RunFor(1000);
    const double full = ResidentMb();
    view.SelectAll();
    view.CopySelection();
    RunFor(1000);
    const double copied = ResidentMb();
    std::printf(
        "memory_idle_mb=%.1f\nmemory_100k_lines_added_mb=%.1f\nmemory_after_copy_added_mb=%.1f\n",
        idle, full - idle, copied - idle);
    std::printf("longest_update_ms=%.2f\n",
                static_cast<double>(frame->GetLogView().LongestLogUpdate().count()) / 1e6);
    return 0;
}

// The File menu's title, in screen coordinates.
QPoint FileMenuTitle(orvane::CMainFrame& frame) {
    QMenuBar* bar = frame.menuBar();
    for (QAction* action : bar->actions()) {
        if (action->menu() && action->menu()->objectName() == QStringLiteral("fileMenu")) {
            return bar->mapToGlobal(bar->actionGeometry(action).center());
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--memory") {
        int appArgc = 1;
        char* appArgv[] = {argv[0], nullptr};
        orvane::CServerApp app(appArgc, appArgv, QString::fromLocal8Bit(argv[2]).toStdU16String());
        if (!app.InitInstance()) return 1;
        return MeasureMemory(app);
    }
    if (argc < 4 || std::string(argv[2]) != "--") {
        std::fprintf(stderr, "usage: window_latency SETTINGS_FILE -- LOAD_COMMAND [ARGS...]\n");
        return 2;
    }
    const std::u16string settingsPath = QString::fromLocal8Bit(argv[1]).toStdU16String();
    QStringList loadArguments;
    for (int i = 4; i < argc; ++i) loadArguments << QString::fromLocal8Bit(argv[i]);
    const QString loadProgram = QString::fromLocal8Bit(argv[3]);

    // Only the program's name: any further argument would be read as Orvane's command line.
    int appArgc = 1;
    char* appArgv[] = {argv[0], nullptr};
    orvane::CServerApp app(appArgc, appArgv, settingsPath);
    if (!app.InitInstance()) return 1;
    orvane::CMainFrame* frame = app.GetMainFrame();
    frame->exitProcess = [](int) { QCoreApplication::quit(); };
    frame->RouteCommand(orvane::ID_START_SERVER);
    frame->UpdateCommandStates();
    if (!frame->GetLogView().IsRunning()) {
        std::fprintf(stderr, "window_latency: the server did not start (port taken?)\n");
        return 1;
    }
    std::printf("port=%u\n", frame->GetLogView().GetServer()->GetBoundPort());
    std::fflush(stdout);

    Phase quiet{"quiet", {}}, load{"load", {}}, drain{"drain", {}};
    Phase* recording = nullptr;
    int logLines = -1;
    double longestUpdateMs = -1;
    QElapsedTimer clock;
    clock.start();
    qint64 lastTickNs = clock.nsecsElapsed();

    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (recording) recording->gapsMs.push_back(static_cast<double>(now - lastTickNs) / 1e6);
        lastTickNs = now;
    });
    tick.start();

    QProcess loadProcess;
    loadProcess.setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(&loadProcess, &QProcess::finished, [&] {
        recording = &drain;
        QTimer::singleShot(kDrainMs, [&] {
            recording = nullptr;
            if (auto* edit = app.GetMainFrame()->findChild<orvane::LogTextView*>(
                    QStringLiteral("logEdit"))) {
                logLines = static_cast<int>(edit->Lines().LineCount());
            }
            longestUpdateMs =
                static_cast<double>(app.GetMainFrame()->GetLogView().LongestLogUpdate().count()) /
                1e6;
            app.Application().quit();
        });
    });
    QTimer::singleShot(kSettleMs, [&] { recording = &quiet; });
    QTimer::singleShot(kSettleMs + kQuietMs, [&] {
        std::fflush(stdout);
        const QPoint title = FileMenuTitle(*frame);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ORVANE_FILE_MENU_X"), QString::number(title.x()));
        environment.insert(QStringLiteral("ORVANE_FILE_MENU_Y"), QString::number(title.y()));
        loadProcess.setProcessEnvironment(environment);
        recording = &load;
        loadProcess.start(loadProgram, loadArguments);
    });

    const int exitCode = app.Run();

    Report(quiet);
    Report(load);
    Report(drain);
    // The whole run's longest pause with the server answering, load and catch-up together.
    double worst = 0;
    for (const Phase* phase : {&load, &drain}) {
        for (double gap : phase->gapsMs) worst = std::max(worst, gap);
    }
    std::printf("longest_pause_ms=%.1f\n", worst);
    std::printf("log_lines_shown=%d\n", logLines);
    std::printf("longest_update_ms=%.2f\n", longestUpdateMs);
    std::printf("load_exit=%d\n", loadProcess.exitCode());
    return exitCode;
}
