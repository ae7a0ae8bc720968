#pragma once
// What the console says around a start, beside the log: folders that are not there, and a
// QR code of the address for a phone.

#include <string>
#include <string_view>
#include <vector>

#include "settings/MissingFolders.h"

namespace orvane {

// `text` as one word for a POSIX shell: as it is when that is safe, else in single quotes.
std::string ShellWord(std::string_view text);

// One sentence naming the folder and what to do, e.g. "the folder /home/ann/public_html,
// served at /, does not exist: every request there gets 404 Not Found. Create it with:
// mkdir -p ~/public_html (or serve another folder: orvane config alias set / DIR)".
// `configCommand` is how the user reaches these settings ("orvane config", or with
// --settings FILE).
std::string MissingFolderText(const MissingFolder& missing, std::string_view home,
                              std::string_view configCommand);

// The first address another device can reach, as a URL: the first one that is not
// loopback, or empty when there is none.
std::string FirstNetworkUrl(const std::vector<std::string>& addresses, uint16_t port);

}  // namespace orvane
