#pragma once
// Where settings.dat lives. A copy of the program in a folder of its own keeps its settings
// beside itself, as it always has; an installed program keeps them in the user's
// configuration folder; `--settings FILE` names the file outright, so that several servers
// (or a service) can each keep their own.
//
// Paths here are the bytes the operating system takes: a folder's name need not be UTF-8,
// and a round trip through UTF-16 could name another folder, or none.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

enum class SettingsPlace {
    named,          // --settings FILE
    besideProgram,  // settings.dat in the executable's folder
    userFolder,     // $XDG_CONFIG_HOME/orvane/settings.dat, by default ~/.config/orvane/
};

struct SettingsLocation {
    std::string file;
    SettingsPlace place = SettingsPlace::besideProgram;
};

// What the choice depends on, gathered from the process and the file system.
struct SettingsFacts {
    std::string namedFile;      // from --settings; empty when not given
    std::string programFolder;  // the executable's folder, without a trailing '/'
    bool fileBesideProgram = false;
    bool programFolderWritable = false;
    std::string xdgConfigHome;  // $XDG_CONFIG_HOME as set, possibly empty or relative
    std::string home;           // $HOME, or the home folder the password database gives
};

// Folders that belong to the system and its packages (/usr and below, /bin, /sbin, /opt):
// a program installed there never puts a file beside itself, not even when run as root.
bool IsSystemFolder(std::string_view folder);

// The named file if there is one; else beside the program when a settings.dat is already
// there or the folder is writable, unless it is a system folder; else the user's folder.
SettingsLocation ChooseSettingsLocation(const SettingsFacts& facts);

SettingsFacts GatherSettingsFacts(std::string namedFile);

// When the choice is the user's folder, creates that folder and any missing folder above it
// (mode 0700), so that a first run can write the file into it.
void PrepareSettingsFolder(const SettingsLocation& location);

// Gathers, chooses and prepares.
SettingsLocation LocateSettings(std::string namedFile);

// The file the program was told to use on its command line, for every CServerSettings the
// process builds without a path of its own. Set once, before any settings are loaded.
void NameSettingsFileForProcess(std::string file);
SettingsLocation LocateProcessSettings();

// `orvane [start|--headless] [--port N] DIR`: every CServerSettings the process builds
// without a path of its own serves `folder` at "/" on `port`, reads no file and writes none.
void ServeFolderForThisRunOnly(uint16_t port, std::string folder);
// `--port N` without a folder: the port the file holds is replaced for this run, not in the
// file.
void UsePortForThisRun(uint16_t port);

struct ThisRunSettings {
    std::string folder;  // empty: the settings come from the file
    std::optional<uint16_t> port;
};
const ThisRunSettings& SettingsForThisRun();

// $HOME when it is an absolute path, else the home folder the password database gives for
// the effective user; empty when neither is known.
std::string HomeFolder();

// How the file is chosen, in words, for --help and `orvane config --help`.
std::string_view SettingsChoiceText();

}  // namespace orvane
