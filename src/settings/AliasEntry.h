#pragma once

#include <string>
#include <string_view>

namespace orvane {

// One URL directory and the local directory that serves it.
struct AliasEntry {
    // Stored form: backslash separators, a leading backslash, and a trailing backslash unless
    // the alias is the root (a lone backslash). Always written through SetAlias.
    std::u16string alias;
    std::u16string directory;        // as entered, never normalised
    std::u16string defaultDocument;  // "index.html" for every entry the program creates

    void SetAlias(std::u16string_view text);
    void SetDirectory(std::u16string_view text) { directory = text; }
    void SetDefaultDocument(std::u16string_view text) { defaultDocument = text; }

    friend bool operator==(const AliasEntry&, const AliasEntry&) = default;
};

// Builds an entry the way every caller does: directory, alias, then "index.html".
AliasEntry MakeAliasEntry(std::u16string_view aliasText, std::u16string_view directoryText);

// The alias as the Settings dialog and `orvane config` show it: every backslash as '/'.
std::u16string ShownAlias(std::u16string_view text);

}  // namespace orvane
