/*
 * Looks under a folder for private files, using the home folder, and phrases the first one as a
 * warning.
 */
#include "app/FolderChoice.h"

#include "settings/SettingsLocation.h"
#include "sharing/PrivateFolders.h"

namespace orvane {

std::string PrivateFolderWarning(const std::string& folder) {
    return PrivateFilesWarning(FindPrivateFiles(folder, HomeFolder()));
}

}  // namespace orvane
