// Longest pause of the window's event loop while the server is under load.
//
//   window_latency SETTINGS_FILE -- LOAD_COMMAND [ARGS...]
//
// Opens Orvane's real main window with its settings in SETTINGS_FILE, starts the server the
// way File > Start Server does, and ticks a 1 ms timer on the window's thread. The gap
// between two ticks is how long the loop was unable to run anything. After a quiet phase it
// runs LOAD_COMMAND (its output is passed through), and keeps measuring for a few seconds
// after it ends, while the log view catches up. Results are key=value lines.

#include <QApplication>
#include <QElapsedTimer>
#include "ui/LogTextView.h"
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "server/CHttpServer.h"
#include "ui/CLogView.h"
#include "ui/CMainFrame.h"
#include "ui/CServerApp.h"
#include "ui/CommandIds.h"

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
        return gaps.empty() ? 0.0 : gaps[static_cast<size_t>(fraction * static_cast<double>(gaps.size() - 1))];
    };
    long over16 = std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 16.0; });
    long over50 = std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 50.0; });
    std::printf("%s_ticks=%zu\n%s_max_ms=%.1f\n%s_p99_ms=%.2f\n%s_over16ms=%ld\n%s_over50ms=%ld\n",
                phase.name, gaps.size(), phase.name, gaps.empty() ? 0.0 : gaps.back(), phase.name,
                at(0.99), phase.name, over16, phase.name, over50);
}

}  // namespace

int main(int argc, char** argv) {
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
            if (auto* edit = app.GetMainFrame()->findChild<orvane::LogTextView*>(QStringLiteral("logEdit"))) {
                logLines = static_cast<int>(edit->Lines().LineCount());
            }
            app.Application().quit();
        });
    });
    QTimer::singleShot(kSettleMs, [&] { recording = &quiet; });
    QTimer::singleShot(kSettleMs + kQuietMs, [&] {
        std::fflush(stdout);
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
    std::printf("load_exit=%d\n", loadProcess.exitCode());
    return exitCode;
}
