/*
 * Runs the "config" subcommand on settings that are already loaded. RunConfigCommand removes
 * --yes, then shows the settings, prints help, or hands the arguments to the port or alias
 * handlers. Each handler makes its change on a copy of the port and alias table. Only Commit puts
 * the copy into the shared CServerSettings, saves it, and restores the old values if the save
 * fails. Exit codes are kConfigRefused for a rejected command, kConfigNotSaved for a failed save,
 * and kConfigDone otherwise.
 */
#include "app/ConfigCommand.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>

#include "app/FolderChoice.h"
#include "app/PortArgument.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/TextCase.h"
#include "settings/AliasRules.h"
#include "settings/CServerSettings.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsLocation.h"

namespace orvane {

namespace {

constexpr std::string_view kHelp =
    "Usage: orvane config [port N | alias add ALIAS DIR | alias set ALIAS DIR |\n"
    "                      alias delete ALIAS | --help]\n"
    "\n"
    "Shows or changes the settings file, settings.dat (where it lives is below).\n"
    "Without a command it shows the file, the port and the aliases as the Settings\n"
    "dialog lists them: \"ALIAS -> DIR\". A running server reads the file only when\n"
    "it starts. \"orvane --settings FILE config ...\" works on FILE.\n"
    "\n"
    "  port N               listen on TCP port N, a whole number from 0 to 65535\n"
    "  alias add ALIAS DIR  serve the folder DIR under the URL prefix ALIAS\n"
    "  alias set ALIAS DIR  give the first alias ALIAS the folder DIR, keeping its place\n"
    "                       in the list, or add it when there is none\n"
    "  alias delete ALIAS   remove the first alias ALIAS\n"
    "  --yes                store a DIR that holds private files (keys, passwords, a\n"
    "                       home folder) all the same; without it such a DIR is refused\n"
    "  --help               show this text\n"
    "\n"
    "ALIAS is a URL prefix such as / or /docs, stored as the Settings dialog stores it\n"
    "(/docs, docs and /docs/ are the same alias; case does not matter when looking one\n"
    "up); it may not hold \"]\", \";\" or \"..\". DIR may not hold \";\"; a relative DIR is\n"
    "stored made absolute from the current folder, and one that does not exist is stored\n"
    "with a warning. Example:\n"
    "  orvane config alias set / /srv/www\n"
    "\n"
    "Exit status: 0 done, 1 the settings file could not be written, 2 a command or value\n"
    "was refused.\n"
    "\n";

// Holds the two streams, the settings being changed and the --yes flag, so every handler reports
// and refuses the same way.
struct ConfigContext {
    std::ostream& out;
    std::ostream& err;
    CServerSettings& settings;
    bool yes = false;  // --yes: store a folder that holds private files all the same

    // Returns kConfigRefused, so a handler can refuse with a single return statement.
    int Refuse(std::string_view why) {
        err << "orvane config: " << why << "\n"
            << "See: orvane config --help\n";
        return kConfigRefused;
    }
};

std::string Quoted(std::u16string_view text) {
    std::string quoted = "\"";
    quoted += WideToUtf8(text);
    quoted += '"';
    return quoted;
}

// Path mapping ignores case, so an alias differing only in case is the same alias to it.
bool SameAlias(std::u16string_view a, std::u16string_view b) {
    return EqualsIgnoringCase(a, b);
}

// Gives the index of the first match, or -1 when none matches. Set and delete therefore act only
// on the first of several entries that ignore case alike.
int FindAlias(const CAliasTable& table, std::u16string_view storedAlias) {
    for (int i = 0; i < table.GetSize(); ++i) {
        if (SameAlias(table[i].alias, storedAlias)) return i;
    }
    return -1;
}

void ShowSettings(const CServerSettings& settings, std::ostream& out) {
    out << "Settings file: " << settings.settingsFile << "\n"
        << "Port: " << settings.port << "\n"
        << "Aliases:\n";
    // An empty table prints "(none)" instead of an empty list.
    if (settings.aliases.GetSize() == 0) out << "(none)\n";
    for (int i = 0; i < settings.aliases.GetSize(); ++i) {
        const AliasEntry& entry = settings.aliases[i];
        out << WideToUtf8(ShownAlias(entry.alias)) << " -> " << WideToUtf8(entry.directory) << "\n";
    }
}

// Empty texts are what the Settings dialog drops; the rest are the rules every editor of
// the table shares.
std::optional<std::string> ProblemWithAliasArguments(std::u16string_view aliasText,
                                                     std::u16string_view directory) {
    // The empty case is checked first, so ProblemWithAlias is only given non-empty text.
    if (aliasText.empty() || directory.empty()) {
        return "an alias and its directory must both be given and not empty";
    }
    if (std::optional<std::u16string> problem = ProblemWithAlias(aliasText, directory)) {
        return WideToUtf8(*problem);
    }
    return std::nullopt;
}

// The server may start in any folder: a relative directory is stored as seen from here.
std::u16string AbsoluteDirectory(std::u16string_view directory) {
    // Needs a non-empty directory; ChangeAlias has already refused empty ones. A path that starts
    // with either slash is kept as given.
    if (directory.front() == u'/' || directory.front() == u'\\') return std::u16string(directory);
    std::error_code error;
    std::filesystem::path here = std::filesystem::current_path(error);
    // When the current folder cannot be read, the relative text is stored as given.
    if (error) return std::u16string(directory);
    // Run from /home/u, "pub" becomes "/home/u/pub", and "a/../b" is normalized to "/home/u/b".
    return Utf8ToWide((here / WideToUtf8(directory)).lexically_normal().string());
}

// Applies the new port and table, saves them, and shows the result.
int Commit(ConfigContext& context, uint16_t port, CAliasTable aliases) {
    CServerSettings& settings = context.settings;
    // The size limits are checked with both the old and the new values, before any setting is
    // touched.
    if (std::optional<std::u16string> problem =
            ProblemWithSize(settings.port, settings.aliases, port, aliases)) {
        return context.Refuse(WideToUtf8(*problem));
    }
    // std::exchange keeps the old port and table, so a failed save can put them back.
    uint16_t oldPort = std::exchange(settings.port, port);
    CAliasTable oldAliases = std::exchange(settings.aliases, std::move(aliases));
    const CServerSettings::SaveResult saved = settings.Save();
    // The kept copy of a damaged file is reported whether or not the save succeeds.
    if (!saved.keptDamagedFile.empty()) {
        context.err << "orvane config: the file was damaged; its old bytes are kept in "
                    << saved.keptDamagedFile << "\n";
    }
    // The file was written but the disk did not confirm it. The new settings are kept in memory
    // and published, yet the result is still kConfigNotSaved.
    if (saved.written && saved.error) {
        // The change is in the file: it stands, but the disk has not confirmed it.
        settings.PublishAliases();
        ShowSettings(settings, context.out);
        context.err << "orvane config: the new settings are in " << settings.settingsFile
                    << ", but the disk did not confirm them (" << saved.error.message()
                    << "):\na power cut may still bring back the old ones.\n";
        return kConfigNotSaved;
    }
    // Nothing was written, so the old port and table are restored and the aliases are not
    // published.
    if (!saved) {
        int error = saved.error.value();
        settings.port = oldPort;
        settings.aliases = std::move(oldAliases);
        context.err << "orvane config: could not save " << settings.settingsFile << ": "
                    << std::strerror(error) << "\n";
        // The hint depends on why the save failed: a file that could not be read is not
        // overwritten, while otherwise the file or folder needs write access.
        if (settings.loadFailure) {
            context.err << "Nothing was changed. The file exists but could not be read, so it is "
                           "not replaced:\nthe settings in it would be lost. Make it readable "
                           "and try again.\n";
        } else {
            context.err << "Nothing was changed. The file and its folder must be writable: ask "
                           "for write access,\nor keep the settings in a file of your own with "
                           "\"orvane --settings FILE config ...\".\n";
        }
        return kConfigNotSaved;
    }
    settings.PublishAliases();
    ShowSettings(settings, context.out);
    return kConfigDone;
}

int SetPort(ConfigContext& context, const std::vector<std::string>& args) {
    // The count includes the word "port" itself, so "port 8080" is exactly two arguments.
    if (args.size() != 2) return context.Refuse("\"port\" takes one number");
    std::optional<uint16_t> port = ParsePortArgument(args[1]);
    if (!port) {
        return context.Refuse("\"" + args[1] +
                              "\" is not a port; give a whole number from 0 to 65535");
    }
    return Commit(context, *port, context.settings.aliases);
}

int AddAlias(ConfigContext& context, std::u16string_view aliasText, std::u16string_view directory) {
    CAliasTable aliases = context.settings.aliases;
    // Add appends even when an alias with the same name exists. FindAlias then reaches only the
    // first one, so set and delete never touch the later duplicate.
    aliases.Add(MakeAliasEntry(aliasText, directory));
    return Commit(context, context.settings.port, std::move(aliases));
}

int SetAlias(ConfigContext& context, std::u16string_view aliasText, std::u16string_view directory) {
    CAliasTable aliases = context.settings.aliases;
    AliasEntry entry = MakeAliasEntry(aliasText, directory);
    // The search uses the stored form made by MakeAliasEntry, not the text the user typed, so
    // different spellings of one alias find the same entry.
    int index = FindAlias(aliases, entry.alias);
    if (index == -1) {
        aliases.Add(entry);
    } else {
        // Replacing the entry in place keeps its position in the list.
        aliases[index] = entry;
    }
    return Commit(context, context.settings.port, std::move(aliases));
}

int DeleteAlias(ConfigContext& context, std::u16string_view aliasText) {
    CAliasTable aliases = context.settings.aliases;
    AliasEntry wanted;
    // SetAlias turns the text into its stored form, so the lookup compares the same forms as set
    // does.
    wanted.SetAlias(aliasText);
    int index = FindAlias(aliases, wanted.alias);
    if (index == -1) {
        return context.Refuse("there is no alias " + Quoted(ShownAlias(wanted.alias)) +
                              " to delete; \"orvane config\" lists the aliases");
    }
    aliases.RemoveAt(index);
    return Commit(context, context.settings.port, std::move(aliases));
}

int ChangeAlias(ConfigContext& context, const std::vector<std::string>& args) {
    std::string_view verb = args.size() > 1 ? std::string_view(args[1]) : std::string_view();
    // "alias delete X" takes three arguments, and "add" and "set" take four, counting "alias". The
    // size check before reading args[1] handles a bare "alias".
    size_t words = verb == "delete" ? 3 : 4;
    if ((verb != "add" && verb != "set" && verb != "delete") || args.size() != words) {
        return context.Refuse(
            "use \"alias add ALIAS DIR\", \"alias set ALIAS DIR\" or \"alias delete ALIAS\"");
    }
    std::u16string aliasText = Utf8ToWide(args[2]);
    if (verb == "delete") {
        // Delete checks only that the alias is not empty; an alias that is not in the table is
        // refused later, in DeleteAlias.
        if (aliasText.empty()) return context.Refuse("the alias to delete must not be empty");
        return DeleteAlias(context, aliasText);
    }
    std::u16string directory = Utf8ToWide(args[3]);
    if (std::optional<std::string> problem = ProblemWithAliasArguments(aliasText, directory)) {
        return context.Refuse(*problem);
    }
    // The path is made absolute before the existence and private-folder checks, so both checks
    // look at the path that will be saved.
    std::u16string stored = AbsoluteDirectory(directory);
    // A drive that is not mounted now may be later: the alias is stored all the same.
    if (!IsDirectory(stored)) {
        context.err << "orvane config: warning: the directory " << Quoted(stored)
                    << " does not exist; the alias is stored all the same\n";
    }
    std::string warning = PrivateFolderWarning(NativePath(stored));
    // Without --yes a private folder is refused before anything changes. With --yes it is stored
    // and a warning is printed.
    if (!warning.empty() && !context.yes) {
        return context.Refuse(warning +
                              ".\nNothing was changed. To store it all the same, add --yes.");
    }
    if (!warning.empty()) context.err << "orvane config: warning: " << warning << "\n";
    int code =
        verb == "add" ? AddAlias(context, aliasText, stored) : SetAlias(context, aliasText, stored);
    // The note appears only after a successful save, and only when making the path absolute
    // changed it.
    if (code == kConfigDone && stored != directory) {
        context.out << "The relative directory " << Quoted(directory) << " was stored as "
                    << Quoted(stored) << ".\n";
    }
    return code;
}

}  // namespace

void PrintConfigHelp(std::ostream& out) {
    out << kHelp << SettingsChoiceText();
}

int RunConfigCommand(std::vector<std::string> args, CServerSettings& settings, std::ostream& out,
                     std::ostream& err) {
    ConfigContext context{out, err, settings};
    // std::erase removes every "--yes" wherever it stands, including the one ParseCommandLine
    // appends, so the command words keep their positions.
    context.yes = std::erase(args, "--yes") > 0;
    if (args.empty()) {
        ShowSettings(settings, out);
        return kConfigDone;
    }
    const std::string& command = args[0];
    // "--help", "-h" and "help" all print the same text and end with kConfigDone.
    if (command == "--help" || command == "-h" || command == "help") {
        PrintConfigHelp(out);
        return kConfigDone;
    }
    if (command == "port") return SetPort(context, args);
    if (command == "alias") return ChangeAlias(context, args);
    return context.Refuse("unknown command \"" + command + "\"");
}

}  // namespace orvane
