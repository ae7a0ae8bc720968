#pragma once
// `orvane config`: shows and changes the port and the aliases in settings.dat from a shell,
// by the rules of the Settings dialog, and writes them through CServerSettings::Save.

#include <iosfwd>
#include <string>
#include <vector>

namespace orvane {

class CServerSettings;

// Exit codes of RunConfigCommand.
inline constexpr int kConfigDone = 0;
inline constexpr int kConfigNotSaved = 1;  // the settings file could not be written
inline constexpr int kConfigRefused = 2;   // a command or value that is not accepted

// `args` are the words after "config", in UTF-8; "--yes" may stand among them. Changes
// `settings` and saves it; prints the outcome on `out` and every complaint on `err`. Returns
// one of the exit codes above.
int RunConfigCommand(std::vector<std::string> args, CServerSettings& settings, std::ostream& out,
                     std::ostream& err);

void PrintConfigHelp(std::ostream& out);

}  // namespace orvane
