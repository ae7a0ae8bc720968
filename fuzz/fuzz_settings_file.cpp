// The settings-file reader on any bytes, and the writer's text read back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/SettingsFile.h"

namespace {

using namespace orvane;

bool SameAliases(const CAliasTable& a, const CAliasTable& b) {
    if (a.GetSize() != b.GetSize()) return false;
    for (int i = 0; i < a.GetSize(); ++i) {
        if (!(a[i] == b[i])) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::u16string text = SettingsTextFromBytes(bytes);
    if (text.size() > kSettingsReadLimitChars) std::abort();
    if (text.find(u'\0') != std::u16string::npos) std::abort();

    SettingsContent content = ParseSettingsText(text);

    // What a save writes must load as what was saved: the port and every alias, in order.
    // Any port will do for a file without one: what is checked is the round trip.
    const uint16_t port = content.port.value_or(uint16_t{8080});
    std::u16string saved = FormatSettingsText(port, content.aliases);
    SettingsContent reloaded = ParseSettingsText(saved);
    if (reloaded.port != port) std::abort();
    if (!SameAliases(reloaded.aliases, content.aliases)) std::abort();

    std::string file = SettingsBytesFromText(saved);
    if (file.size() != saved.size() * 2 + 2) std::abort();
    if (file.size() <= kSettingsReadLimitBytes && SettingsTextFromBytes(file) != saved)
        std::abort();
    return 0;
}
