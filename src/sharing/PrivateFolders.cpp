#include "sharing/PrivateFolders.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace orvane {

namespace fs = std::filesystem;

namespace {

// Why a path is private, and what of it the sentence says could be downloaded.
struct Reason {
    std::string_view why;
    std::string_view what;
};

constexpr Reason kWholeSystem{"is the whole file system", "everything in it"};
constexpr Reason kSystemConfiguration{"holds the system's configuration", "it"};
constexpr Reason kHomeFolder{"is your home folder", "everything in it"};
constexpr Reason kAboveHome{"holds your home folder", "everything in it"};
constexpr Reason kPrivateKeys{"holds private keys", "them"};
constexpr Reason kEncryptionKeys{"holds encryption keys", "them"};
constexpr Reason kPasswords{"holds passwords", "them"};
constexpr Reason kCloudCredentials{"holds cloud credentials", "them"};
constexpr Reason kClusterCredentials{"holds cluster credentials", "them"};
constexpr Reason kBrowserProfile{"holds a browser profile", "its saved passwords and cookies"};
constexpr Reason kKeyFile{"is a private key", "it"};

constexpr Reason kEveryReason[] = {
    kWholeSystem,        kSystemConfiguration, kHomeFolder, kAboveHome,
    kPrivateKeys,        kEncryptionKeys,      kPasswords,  kCloudCredentials,
    kClusterCredentials, kBrowserProfile,      kKeyFile,
};

struct MarkerName {
    std::string_view name;
    Reason reason;
};

// Names that are private wherever they are, whether file or folder.
constexpr MarkerName kMarkerNames[] = {
    {".ssh", kPrivateKeys},           {".gnupg", kEncryptionKeys},
    {".password-store", kPasswords},  {".netrc", kPasswords},
    {".git-credentials", kPasswords}, {".aws", kCloudCredentials},
    {".kube", kClusterCredentials},   {".mozilla", kBrowserProfile},
};

// Browsers that keep their profiles in ~/.config/<name>.
constexpr std::string_view kConfigBrowsers[] = {
    "google-chrome", "google-chrome-beta", "chromium", "BraveSoftware", "microsoft-edge", "vivaldi",
    "opera",
};

// OpenSSH's names for private keys: id_rsa, id_ecdsa_sk, id_ed25519 and copies such as
// id_rsa_old; the public halves end in ".pub".
bool IsKeyFileName(std::string_view name) {
    constexpr std::string_view kTypes[] = {"rsa", "dsa", "ecdsa", "ed25519", "xmss"};
    if (!name.starts_with("id_") || name.ends_with(".pub")) return false;
    std::string_view type = name.substr(3);
    return std::any_of(std::begin(kTypes), std::end(kTypes),
                       [&](std::string_view known) { return type.starts_with(known); });
}

std::optional<Reason> MarkerReason(const fs::path& path) {
    const std::string name = path.filename().string();
    for (const MarkerName& marker : kMarkerNames) {
        if (name == marker.name) return marker.reason;
    }
    if (path.parent_path().filename() == ".config" &&
        std::find(std::begin(kConfigBrowsers), std::end(kConfigBrowsers), name) !=
            std::end(kConfigBrowsers)) {
        return kBrowserProfile;
    }
    if (IsKeyFileName(name)) return kKeyFile;
    return std::nullopt;
}

void Add(std::vector<PrivateFinding>& findings, const fs::path& path, Reason reason) {
    findings.push_back({path.string(), std::string(reason.why)});
}

// Entries of `folder` by name, so that findings come in the same order on every run; an
// unreadable folder lists nothing.
std::vector<fs::path> SortedEntries(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        entries.push_back(it->path());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Markers in `folder` and in its subfolders, the nearer ones first. A marker's own contents
// are not searched: naming the marker says enough.
void FindMarkersWithinTwoLevels(const fs::path& folder, std::vector<PrivateFinding>& findings) {
    std::vector<fs::path> subfolders;
    for (const fs::path& entry : SortedEntries(folder)) {
        std::optional<Reason> reason = MarkerReason(entry);
        std::error_code error;
        if (reason) {
            Add(findings, entry, *reason);
        } else if (fs::is_directory(entry, error)) {
            subfolders.push_back(entry);
        }
    }
    for (const fs::path& subfolder : subfolders) {
        for (const fs::path& entry : SortedEntries(subfolder)) {
            std::optional<Reason> reason = MarkerReason(entry);
            if (reason) Add(findings, entry, *reason);
        }
    }
}

// The folder with symbolic links resolved, so that a link to the home folder is the home
// folder; as written where it cannot be resolved.
fs::path Resolved(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : resolved;
}

// "/a/b/" -> "/a/b", "/" stays "/".
fs::path WithoutTrailingSlash(fs::path path) {
    path = path.lexically_normal();
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

bool IsAbove(const fs::path& folder, const fs::path& inner) {
    auto [folderEnd, innerAt] =
        std::mismatch(folder.begin(), folder.end(), inner.begin(), inner.end());
    return folderEnd == folder.end() && innerAt != inner.end();
}

// The folder itself: the whole system, /etc, the home folder or one above it, or a folder
// inside a marker such as ~/.gnupg/private-keys-v1.d.
void FindFolderItself(const fs::path& folder, const fs::path& home,
                      std::vector<PrivateFinding>& findings) {
    const fs::path resolved = WithoutTrailingSlash(Resolved(folder));
    if (resolved == "/") return Add(findings, folder, kWholeSystem);
    if (resolved == "/etc" || IsAbove("/etc", resolved)) {
        return Add(findings, folder, kSystemConfiguration);
    }
    if (!home.empty()) {
        const fs::path resolvedHome = WithoutTrailingSlash(Resolved(home));
        if (resolved == resolvedHome) return Add(findings, folder, kHomeFolder);
        if (IsAbove(resolved, resolvedHome)) return Add(findings, folder, kAboveHome);
    }
    fs::path ancestor;
    for (const fs::path& part : resolved) {
        ancestor /= part;
        std::optional<Reason> reason = MarkerReason(ancestor);
        if (reason) return Add(findings, ancestor, *reason);
    }
}

}  // namespace

std::vector<PrivateFinding> FindPrivateFiles(const std::string& folder, const std::string& home) {
    std::vector<PrivateFinding> findings;
    const fs::path root = WithoutTrailingSlash(folder);
    // The whole file system is finding enough, and listing it could wait on network mounts.
    if (root != "/") FindMarkersWithinTwoLevels(root, findings);
    FindFolderItself(root, home, findings);
    return findings;
}

std::string PrivateFilesWarning(const std::vector<PrivateFinding>& findings) {
    if (findings.empty()) return {};
    const PrivateFinding& first = findings.front();
    std::string_view what = "them";
    for (const Reason& reason : kEveryReason) {
        if (reason.why == first.why) what = reason.what;
    }
    return first.path + " " + first.why + "; everyone on your network could download " +
           std::string(what);
}

}  // namespace orvane
