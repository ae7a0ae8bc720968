#pragma once
// Private files in a folder someone is about to share: the server serves every regular file
// under an alias, dotfiles included, so a folder holding keys must be named before it is
// served, not refused on the wire.

#include <string>
#include <vector>

namespace orvane {

struct PrivateFinding {
    std::string path;  // what was found, absolute, e.g. "/home/ann/.ssh"
    std::string why;   // e.g. "holds private keys"
    bool operator==(const PrivateFinding&) const = default;
};

// What under `folder` (absolute) nobody means to publish: the home folder itself or a folder
// above it, "/", "/etc", and folders holding .ssh, .gnupg, .password-store, .aws, .kube,
// .netrc, .git-credentials, browser profiles or id_* key files within two levels. A folder
// that merely cannot be read is not a finding. Empty when nothing is found.
std::vector<PrivateFinding> FindPrivateFiles(const std::string& folder, const std::string& home);

// One sentence for the first finding: "/home/ann/.ssh holds private keys; everyone on your
// network could download them". Empty when there is no finding.
std::string PrivateFilesWarning(const std::vector<PrivateFinding>& findings);

}  // namespace orvane
