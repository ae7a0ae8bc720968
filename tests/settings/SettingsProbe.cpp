// Loads or saves settings the way the program does, for tests that interrupt it.
//
//   SettingsProbe load [PATH]
//       Loads PATH (or the file the program would choose) and prints what it holds.
//   SettingsProbe save PATH PORT [ALIAS DIR]...
//       Loads PATH, then saves it with the port and aliases given. Exit 1 when Save fails,
//       3 when the file holds the new settings but the disk did not confirm them.
//
// "begin" is written to standard output by one write(2) right before the step under test, so
// a trace shows where that step's system calls start.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/CodePage.h"
#include "settings/CServerSettings.h"

namespace {

void MarkBegin() {
    constexpr char kMarker[] = "begin\n";
    (void)!write(STDOUT_FILENO, kMarker, sizeof kMarker - 1);
}

void Print(const orvane::CServerSettings& settings) {
    std::printf("path=%s\nport=%u\n", settings.settingsFile.c_str(),
                static_cast<unsigned>(settings.port));
    for (int i = 0; i < settings.aliases.GetSize(); ++i) {
        std::printf("%s -> %s\n", orvane::WideToUtf8(settings.aliases[i].alias).c_str(),
                    orvane::WideToUtf8(settings.aliases[i].directory).c_str());
    }
}

// A file named on the probe's command line gets fixed first-run values, so that what a test
// expects of it does not depend on who runs the test.
const orvane::FirstRunValues kFixedFirstRun{80, u"/srv/first-run"};

int Load(int argc, char** argv) {
    MarkBegin();
    auto settings =
        argc > 2 ? std::make_unique<orvane::CServerSettings>(std::string(argv[2]), kFixedFirstRun)
                 : std::make_unique<orvane::CServerSettings>();
    Print(*settings);
    return 0;
}

int Save(int argc, char** argv) {
    if (argc < 4 || argc % 2 != 0) return 2;
    orvane::CServerSettings settings{std::string(argv[2]), kFixedFirstRun};
    settings.port = static_cast<uint16_t>(std::stoul(argv[3]));
    settings.aliases.SetSize(0);
    for (int i = 4; i + 1 < argc; i += 2) {
        settings.aliases.Add(
            orvane::MakeAliasEntry(orvane::Utf8ToWide(argv[i]), orvane::Utf8ToWide(argv[i + 1])));
    }
    MarkBegin();
    orvane::CServerSettings::SaveResult saved = settings.Save();
    if (saved.written && saved.error) {
        std::fprintf(stderr, "saved, not confirmed: %s\n", saved.error.message().c_str());
        return 3;
    }
    if (!saved) {
        std::fprintf(stderr, "save failed: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "load") == 0) return Load(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "save") == 0) return Save(argc, argv);
    std::fprintf(stderr, "usage: SettingsProbe load [PATH] | save PATH PORT [ALIAS DIR]...\n");
    return 2;
}
