/*
 * Converts between the bytes of settings.dat, its UTF-16 text and the port and alias table read
 * from it. Reading goes through SettingsTextFromBytes, then ParseSettingsText, which cuts the text
 * at each ';' and lets ParseEntry fill a SettingsContent and add notes located by character
 * offset. CutShortNote looks at the raw bytes on its own. Writing goes through FormatSettingsText
 * or FirstRunSettingsText, then SettingsBytesFromText, which appends the closing NUL.
 */
#include "settings/SettingsFile.h"

#include <algorithm>
#include <limits>
#include <string>

namespace orvane {

namespace {

bool IsWhiteSpace(char16_t c) {
    // Space, plus the controls from tab to carriage return: tab, line feed, vertical tab, form
    // feed and carriage return.
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

void ParseDirValue(std::u16string_view value, CAliasTable& aliases) {
    // Only the first ']' splits the value. Example: "[/docs/]/srv/docs" has the bracket at 7, so
    // the alias is "/docs/" and the directory "/srv/docs"; without any ']' the whole value is the
    // directory and the alias is empty.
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

// Decimal digits only, no more than 65535: what the writer puts there.
bool IsPlainPort(std::u16string_view value) {
    if (value.empty() || value.size() > 5) return false;
    if (!std::all_of(value.begin(), value.end(), IsDigit)) return false;
    // At most five digits, so stoul cannot overflow. A value above 65535 fails here because
    // ParsePortValue keeps only 16 bits: "70000" reads as 4464, while "080" passes as 80.
    return ParsePortValue(value) == std::stoul(std::string(value.begin(), value.end()));
}

std::u16string Decimal(size_t number) {
    std::string digits = std::to_string(number);
    return std::u16string(digits.begin(), digits.end());
}

// `offset` counts characters from the start of the text; the file holds two bytes each.
std::u16string Where(size_t offset) {
    return u"byte " + Decimal(offset * 2) + u": ";
}

// Shown on a terminal: control characters are hidden and a long text is cut.
std::u16string Quoted(std::u16string_view text) {
    constexpr size_t kShown = 60;
    std::u16string quoted = u"\"";
    for (char16_t c : text.substr(0, kShown)) {
        // C0 controls, DEL and C1 controls become '?', so a quoted value cannot move the cursor or
        // change the terminal.
        quoted += c < 0x20 || (c >= 0x7F && c <= 0x9F) ? u'?' : c;
    }
    return quoted + (text.size() > kShown ? u"...\"" : u"\"");
}

void ParseEntry(std::u16string_view entry, size_t offset, SettingsContent& content) {
    // The key is whatever precedes the first '='. An empty entry, as ";;" leaves, has no '=' and
    // gets the no-"=" note; "=x" has an empty key and gets the unknown-key note.
    size_t equals = entry.find(u'=');
    std::u16string_view key;
    std::u16string_view value = entry;
    if (equals != std::u16string_view::npos) {
        key = entry.substr(0, equals);
        value = entry.substr(equals + 1);
    }
    if (key == u"port") {
        // The value is kept even when malformed, e.g. "8o80" reads as 8, and a later port entry
        // replaces an earlier one.
        content.port = ParsePortValue(value);
        if (!IsPlainPort(value)) {
            content.notes.push_back(Where(offset) + u"the port " + Quoted(value) +
                                    u" is not a number from 0 to 65535; it was read as " +
                                    Decimal(*content.port));
        }
    } else if (key == u"dir") {
        ParseDirValue(value, content.aliases);
    } else if (equals == std::u16string_view::npos) {
        content.notes.push_back(Where(offset) + u"the entry " + Quoted(entry) +
                                u" has no \"=\" and was ignored");
    } else {
        content.notes.push_back(Where(offset) + u"the unknown key " + Quoted(key) +
                                u" was ignored");
    }
}

}  // namespace

std::u16string SettingsTextFromBytes(std::string_view fileBytes) {
    std::string_view read = fileBytes.substr(0, kSettingsReadLimitBytes);
    std::u16string text;
    text.reserve(read.size() / 2);
    // Code units are little-endian pairs; an odd last byte is dropped, and reading stops at the
    // first NUL unit or after 1000 units.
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
    size_t start = 0;
    for (size_t end = text.find(u';'); end != std::u16string_view::npos;
         start = end + 1, end = text.find(u';', start)) {
        ParseEntry(text.substr(start, end - start), start, content);
    }
    if (start < text.size()) {
        content.notes.push_back(Where(start) + u"the text " + Quoted(text.substr(start)) +
                                u" has no closing \";\" and was ignored");
    }
    return content;
}

std::optional<std::u16string> CutShortNote(std::string_view fileBytes) {
    if (fileBytes.empty()) return Where(0) + u"the file is empty; it may have been cut short";
    if (fileBytes.size() > kSettingsReadLimitBytes) return std::nullopt;
    std::u16string text = SettingsTextFromBytes(fileBytes);
    // The text stops at the first NUL, so two more bytes after it mean there was one.
    bool endsWithNul = (text.size() + 1) * 2 <= fileBytes.size();
    bool endsAtAnEntry = text.empty() || text.back() == u';';
    // Example: "port=80;" saved without its NUL is 16 bytes. (8 + 1) * 2 = 18 exceeds that and the
    // text ends with ';', so the note names byte 16. A text that stops mid-entry is left to the
    // parser's missing-";" note.
    if (endsWithNul || !endsAtAnEntry) return std::nullopt;
    return Where(text.size()) +
           u"the file ends without the NUL that closes it; it may have been cut short";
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
    // Examples: "-1" gives 0xFFFFFFFF and so 65535; "99999999999" clamps to 2147483647, whose low
    // 16 bits are also 65535; "70000" gives 4464; "+" alone gives 0.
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

std::u16string FirstRunSettingsText(uint16_t port, std::u16string_view directory) {
    std::u16string text = u"port=";
    for (char digit : std::to_string(port)) text += static_cast<char16_t>(digit);
    text += u";dir=[";
    text += kFirstRunAlias;
    text += u']';
    text += directory;
    text += u';';
    return text;
}

std::string SettingsBytesFromText(std::u16string_view text) {
    std::string bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (char16_t c : text) {
        // Low byte first, matching the pairs SettingsTextFromBytes reads, so a text without NUL
        // that fits in 2000 bytes comes back unchanged.
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    bytes.append(2, '\0');
    return bytes;
}

}  // namespace orvane
