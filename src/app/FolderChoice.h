#pragma once
// A folder chosen on the command line (a DIR argument, `orvane config alias set`) is looked
// through before it is served: sharing a home folder, or one holding keys, with everyone on
// the network is a mistake made in one step.

#include <string>

namespace orvane {

// One sentence naming the first private thing under `folder` (absolute), e.g.
// "/home/ann/.ssh holds private keys; everyone on your network could download them", or
// empty when there is none. The home folder is $HOME, or the password database's.
std::string PrivateFolderWarning(const std::string& folder);

}  // namespace orvane
