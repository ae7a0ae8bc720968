#pragma once
// The text of settings.dat, apart from any file: entries such as "port=80;" and
// "dir=[\docs\]/srv/docs;" one after the other, then a NUL, as UTF-16LE without a byte-order
// mark. Pure functions, so the reader and writer can be tested and fuzzed without files.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/CAliasTable.h"

namespace orvane {

// The reader sees no more of a file than this; entries past it are lost.
inline constexpr size_t kSettingsReadLimitBytes = 2000;
inline constexpr size_t kSettingsReadLimitChars = kSettingsReadLimitBytes / 2;

// The root alias as a first run writes it, before anything has passed through SetAlias.
inline constexpr std::u16string_view kFirstRunAlias = u"/";

struct SettingsContent {
    std::optional<uint16_t> port;  // absent when the text has no "port" entry
    CAliasTable aliases;
    // What the reader skipped or read otherwise than written, each note saying where in
    // the file ("byte 20: ...").
    std::vector<std::u16string> notes;
};

// The text held by the first kSettingsReadLimitBytes bytes of a file, up to its first NUL.
std::u16string SettingsTextFromBytes(std::string_view fileBytes);

// Entries end at ';'; a fragment after the last one is dropped. Unknown keys are skipped.
// Each of those, and a port that is not a plain number from 0 to 65535, gets a note.
SettingsContent ParseSettingsText(std::u16string_view text);

// A note for a file that does not end as the writer ends it, with a NUL: an empty file, or
// one that stops where an entry ends, as a save cut short would leave it. Nothing for a file
// that ends with its NUL, or whose end the parser or the read limit reports already.
std::optional<std::u16string> CutShortNote(std::string_view fileBytes);

// Leading white space, a sign and decimal digits up to the first other character; no digits
// give 0. The number saturates to the signed 32-bit range and is then cut to its low 16 bits.
uint16_t ParsePortValue(std::u16string_view value);

// "port=N;" and then "dir=[alias]directory;" for each entry in table order, without the NUL.
std::u16string FormatSettingsText(uint16_t port, const CAliasTable& aliases);

// What a first run writes: "port=N;dir=[/]DIRECTORY;", without the NUL.
std::u16string FirstRunSettingsText(uint16_t port, std::u16string_view directory);

// The file's bytes for `text`: UTF-16LE code units and the terminating NUL.
std::string SettingsBytesFromText(std::u16string_view text);

}  // namespace orvane
