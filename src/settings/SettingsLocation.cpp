/*
 * Decides which settings.dat the process uses and keeps the command line's settings choices for
 * the whole process. GatherSettingsFacts reads the environment and the file system.
 * ChooseSettingsLocation turns those facts into a path and place without side effects, and
 * PrepareSettingsFolder creates the user folder; LocateSettings runs the three in that order. The
 * two globals are written by NameSettingsFileForProcess, ServeFolderForThisRunOnly and
 * UsePortForThisRun, and read by LocateProcessSettings and SettingsForThisRun.
 */
#include "settings/SettingsLocation.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/ExecutableFile.h"

namespace orvane {

namespace {

constexpr std::string_view kFileName = "settings.dat";

std::string g_namedFileForProcess;
ThisRunSettings g_thisRun;

bool IsAbsolute(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

bool IsInside(std::string_view folder, std::string_view top) {
    // The '/' check keeps out a sibling with the same prefix: "/usr/bin" is inside "/usr",
    // "/usrlocal" is not.
    return folder == top ||
           (folder.starts_with(top) && folder.size() > top.size() && folder[top.size()] == '/');
}

std::string FolderOf(std::string_view file) {
    size_t slash = file.rfind('/');
    if (slash == std::string_view::npos) return {};
    return std::string(file.substr(0, slash == 0 ? 1 : slash));
}

std::string InFolder(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/') path += '/';
    return path + std::string(name);
}

// The base folder for configuration files: $XDG_CONFIG_HOME when it is an absolute path
// (relative ones are to be ignored), else ~/.config. Empty when no home is known.
std::string ConfigHome(const SettingsFacts& facts) {
    if (IsAbsolute(facts.xdgConfigHome)) return facts.xdgConfigHome;
    if (IsAbsolute(facts.home)) return InFolder(facts.home, ".config");
    return {};
}

// Like `mkdir -p`, each missing folder private to its owner.
void CreateFolders(const std::string& folder) {
    // Searching from index 1 skips the root's own '/'. For "/home/u/.config/orvane" the steps are
    // "/home", "/home/u", "/home/u/.config" and then the whole path. EEXIST is expected for the
    // folders that already exist; any other error stops the loop and leaves the rest uncreated.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string step = folder.substr(0, slash);
        if (mkdir(step.c_str(), 0700) == -1 && errno != EEXIST) return;
        if (slash == std::string::npos) return;
    }
}

}  // namespace

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && IsAbsolute(home)) return home;
    // getpwuid_r writes the entry's strings into this buffer; it returns 0 with `found` null when
    // the user has no entry.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

bool IsSystemFolder(std::string_view folder) {
    for (std::string_view top : {"/usr", "/bin", "/sbin", "/opt"}) {
        if (IsInside(folder, top)) return true;
    }
    return false;
}

SettingsLocation ChooseSettingsLocation(const SettingsFacts& facts) {
    if (!facts.namedFile.empty()) return {facts.namedFile, SettingsPlace::named};
    SettingsLocation beside{InFolder(facts.programFolder, kFileName), SettingsPlace::besideProgram};
    if (facts.programFolder.empty()) beside.file = kFileName;
    // Example: /usr/bin/orvane with HOME=/home/u and no XDG_CONFIG_HOME is in a system folder, so
    // it gets /home/u/.config/orvane/settings.dat; a copy in a writable /home/u/apps gets
    // /home/u/apps/settings.dat.
    bool portable = facts.fileBesideProgram || facts.programFolderWritable;
    if (portable && !IsSystemFolder(facts.programFolder)) return beside;
    std::string configHome = ConfigHome(facts);
    if (!configHome.empty()) {
        return {InFolder(InFolder(configHome, "orvane"), kFileName), SettingsPlace::userFolder};
    }
    // No home folder at all: the folder the program was started in is all that is left.
    if (IsSystemFolder(facts.programFolder))
        return {std::string(kFileName), SettingsPlace::besideProgram};
    return beside;
}

SettingsFacts GatherSettingsFacts(std::string namedFile) {
    SettingsFacts facts;
    facts.namedFile = std::move(namedFile);
    facts.programFolder = FolderOf(ExecutableFile());
    // lstat counts any entry named settings.dat, a dangling link included; faccessat with
    // AT_EACCESS checks write access with the effective ids. Both stay false when the executable's
    // folder is unknown.
    if (!facts.programFolder.empty()) {
        struct stat status {};
        facts.fileBesideProgram =
            lstat(InFolder(facts.programFolder, kFileName).c_str(), &status) == 0;
        facts.programFolderWritable =
            faccessat(AT_FDCWD, facts.programFolder.c_str(), W_OK, AT_EACCESS) == 0;
    }
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) facts.xdgConfigHome = xdg;
    facts.home = HomeFolder();
    return facts;
}

void PrepareSettingsFolder(const SettingsLocation& location) {
    // Only the user folder is created; a named file, or one beside the program, must sit in a
    // folder that already exists.
    if (location.place == SettingsPlace::userFolder) CreateFolders(FolderOf(location.file));
}

SettingsLocation LocateSettings(std::string namedFile) {
    SettingsLocation location = ChooseSettingsLocation(GatherSettingsFacts(std::move(namedFile)));
    PrepareSettingsFolder(location);
    return location;
}

void NameSettingsFileForProcess(std::string file) {
    g_namedFileForProcess = std::move(file);
}

SettingsLocation LocateProcessSettings() {
    // Also creates the user folder when that is the choice, as LocateSettings does.
    return LocateSettings(g_namedFileForProcess);
}

void ServeFolderForThisRunOnly(uint16_t port, std::string folder) {
    g_thisRun.folder = std::move(folder);
    g_thisRun.port = port;
}

// Only the port changes; a folder set earlier stays.
void UsePortForThisRun(uint16_t port) {
    g_thisRun.port = port;
}

// A reference to the process-wide value, so it reflects calls made after it was taken.
const ThisRunSettings& SettingsForThisRun() {
    return g_thisRun;
}

std::string_view SettingsChoiceText() {
    return "The settings live in settings.dat. With --settings FILE, that file and no other.\n"
           "Otherwise beside the orvane executable when a settings.dat is there or that\n"
           "folder is writable (a copy of orvane in a folder of your own), but never in a\n"
           "folder of the system such as /usr/bin. Otherwise in the user's folder,\n"
           "$XDG_CONFIG_HOME/orvane/settings.dat (by default ~/.config/orvane/settings.dat),\n"
           "created on the first run. \"orvane config\" shows which file is used.\n";
}

}  // namespace orvane
