#include "settings/SettingsFile.h"

#include <algorithm>
#include <limits>

namespace orvane {

namespace {

bool IsWhiteSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

void ParseDirValue(std::u16string_view value, CAliasTable& aliases) {
    size_t bracket = value.find(u']');
    std::u16string_view aliasText;
    std::u16string_view directory = value;
    if (bracket != std::u16string_view::npos) {
        // The first character is skipped whatever it is: the writer always puts '[' there.
        aliasText = bracket == 0 ? std::u16string_view() : value.substr(1, bracket - 1);
        directory = value.substr(bracket + 1);
    }
    aliases.Add(MakeAliasEntry(aliasText, directory));
}

void ParseEntry(std::u16string_view entry, SettingsContent& content) {
    size_t equals = entry.find(u'=');
    std::u16string_view key;
    std::u16string_view value = entry;
    if (equals != std::u16string_view::npos) {
        key = entry.substr(0, equals);
        value = entry.substr(equals + 1);
    }
    if (key == u"port") {
        content.port = ParsePortValue(value);
    } else if (key == u"dir") {
        ParseDirValue(value, content.aliases);
    }
}

}  // namespace

std::u16string SettingsTextFromBytes(std::string_view fileBytes) {
    std::string_view read = fileBytes.substr(0, kSettingsReadLimitBytes);
    std::u16string text;
    text.reserve(read.size() / 2);
    for (size_t i = 0; i + 1 < read.size(); i += 2) {
        char16_t c = static_cast<char16_t>(static_cast<unsigned char>(read[i]) |
                                           static_cast<unsigned char>(read[i + 1]) << 8);
        if (c == u'\0') break;
        text += c;
    }
    return text;
}

SettingsContent ParseSettingsText(std::u16string_view text) {
    SettingsContent content;
    for (size_t end = text.find(u';'); end != std::u16string_view::npos; end = text.find(u';')) {
        ParseEntry(text.substr(0, end), content);
        text.remove_prefix(end + 1);
    }
    return content;
}

uint16_t ParsePortValue(std::u16string_view value) {
    size_t i = 0;
    while (i < value.size() && IsWhiteSpace(value[i])) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == u'+' || value[i] == u'-')) negative = value[i++] == u'-';

    // Stop accumulating once past the 32-bit range, so no digit count can overflow.
    constexpr int64_t kBeyond32Bits = int64_t{1} << 32;
    int64_t magnitude = 0;
    for (; i < value.size() && IsDigit(value[i]); ++i) {
        magnitude = std::min(magnitude * 10 + (value[i] - u'0'), kBeyond32Bits);
    }
    int64_t number = negative ? -magnitude : magnitude;
    number = std::clamp<int64_t>(number, std::numeric_limits<int32_t>::min(),
                                 std::numeric_limits<int32_t>::max());
    return static_cast<uint16_t>(static_cast<uint32_t>(number) & 0xFFFF);
}

std::u16string FormatSettingsText(uint16_t port, const CAliasTable& aliases) {
    std::u16string text = u"port=";
    for (char digit : std::to_string(port)) text += static_cast<char16_t>(digit);
    text += u';';
    for (int i = 0; i < aliases.GetSize(); ++i) {
        text += u"dir=[";
        text += aliases[i].alias;
        text += u']';
        text += aliases[i].directory;
        text += u';';
    }
    return text;
}

std::string SettingsBytesFromText(std::u16string_view text) {
    std::string bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    bytes.append(2, '\0');
    return bytes;
}

}  // namespace orvane
