/*
 * Builds settings-file bytes by hand and flattens an alias table into UTF-8 pairs that can be
 * compared directly.
 */
#include "support/SettingsBytes.h"

#include "platform/CodePage.h"

namespace orvane::test {

std::string SettingsFileBytes(std::u16string_view text) {
    std::string bytes;
    for (char16_t c : text) {
        // The low byte comes first: u'A' (0x0041) becomes 41 00, and a 00 00 terminator follows
        // the whole text.
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes + std::string(2, '\0');
}

std::string SettingsFileBytes(std::string_view utf8) {
    return SettingsFileBytes(Utf8ToWide(utf8));
}

Aliases Listed(const CAliasTable& table) {
    Aliases listed;
    for (int i = 0; i < table.GetSize(); ++i) {
        listed.emplace_back(WideToUtf8(table[i].alias), WideToUtf8(table[i].directory));
    }
    return listed;
}

}  // namespace orvane::test
