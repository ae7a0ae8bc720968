/*
 * Works out the port and served folder that a settings file gets when the program creates it.
 * GatherFirstRunFacts reads the executable's folder, the home folder, the effective user, the
 * CAP_NET_BIND_SERVICE bit from /proc/self/status and the kernel's unprivileged port start.
 * ChooseFirstRunValues turns those facts into values without touching the system, and
 * FirstRunValuesFor runs the two in that order.
 */
#include "settings/FirstRun.h"

#include <unistd.h>

#include <charconv>
#include <string_view>

#include "platform/CodePage.h"
#include "platform/ExecutableFile.h"
#include "platform/FileSystem.h"

namespace orvane {

namespace {

constexpr uint16_t kPrivilegedPort = 80;
constexpr uint16_t kUnprivilegedPort = 8080;
constexpr std::string_view kFolderName = "public_html";
// The capability's bit in the kernel's masks (linux/capability.h).
constexpr int kNetBindServiceBit = 10;

// An empty folder yields the bare name, relative to the working directory; a '/' is added only
// when missing, so "/" and "public_html" give "/public_html".
std::string InFolder(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    std::string path(folder);
    if (path.back() != '/') path += '/';
    return path + std::string(name);
}

std::string FolderOf(std::string_view file) {
    size_t slash = file.rfind('/');
    if (slash == std::string_view::npos) return {};
    // A file directly under the root, such as "/orvane", gives "/" rather than an empty folder; a
    // name with no '/' gives an empty folder.
    return std::string(file.substr(0, slash == 0 ? 1 : slash));
}

bool MayBind(uint16_t port, const FirstRunFacts& facts) {
    // Any one condition suffices. With the kernel's default start of 1024, port 80 needs root or
    // the capability; a start of 0 lets every process bind it.
    return facts.isRoot || facts.hasBindCapability || port >= facts.unprivilegedPortStart;
}

std::string FirstRunFolder(const FirstRunFacts& facts) {
    if (facts.location.place == SettingsPlace::besideProgram)
        return InFolder(facts.programFolder, kFolderName);
    if (!facts.home.empty()) return InFolder(facts.home, kFolderName);
    return InFolder(FolderOf(facts.location.file), kFolderName);
}

// The first line of `text` that begins with `key`, without the key; empty when there is none.
std::string_view ValueAfter(std::string_view text, std::string_view key) {
    for (size_t at = 0; at < text.size();) {
        // A last line with no newline runs to the end of the text, and the next start then lies
        // past it, which ends the loop.
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (line.starts_with(key)) return line.substr(key.size());
        at = end + 1;
    }
    return {};
}

bool HasBindCapability() {
    std::optional<std::string> status = ReadRegularFile("/proc/self/status", 1 << 16);
    if (!status) return false;
    std::string_view hex = ValueAfter(*status, "CapEff:");
    while (!hex.empty() && (hex.front() == '\t' || hex.front() == ' ')) hex.remove_prefix(1);
    uint64_t mask = 0;
    // CapEff is a hex mask, e.g. 0000000000000400, which has bit 10 set; a missing file, a missing
    // line or an unparsable value counts as no capability.
    auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), mask, 16);
    return error == std::errc() && (mask >> kNetBindServiceBit & 1) != 0;
}

// 1024, the kernel's default, when the value cannot be read.
int UnprivilegedPortStart() {
    std::optional<std::string> text =
        ReadRegularFile("/proc/sys/net/ipv4/ip_unprivileged_port_start", 64);
    int start = 1024;
    // from_chars leaves `start` unchanged when the text holds no number or one outside int, so
    // 1024 stays; a trailing newline just ends the digits.
    if (text) std::from_chars(text->data(), text->data() + text->size(), start);
    return start;
}

}  // namespace

FirstRunValues ChooseFirstRunValues(const FirstRunFacts& facts) {
    FirstRunValues values;
    values.port = MayBind(kPrivilegedPort, facts) ? kPrivilegedPort : kUnprivilegedPort;
    values.directory = Utf8ToWide(FirstRunFolder(facts));
    return values;
}

FirstRunFacts GatherFirstRunFacts(const SettingsLocation& location) {
    FirstRunFacts facts;
    facts.location = location;
    facts.programFolder = FolderOf(ExecutableFile());
    facts.home = HomeFolder();
    facts.isRoot = geteuid() == 0;
    facts.hasBindCapability = HasBindCapability();
    facts.unprivilegedPortStart = UnprivilegedPortStart();
    return facts;
}

FirstRunValues FirstRunValuesFor(const SettingsLocation& location) {
    return ChooseFirstRunValues(GatherFirstRunFacts(location));
}

}  // namespace orvane
