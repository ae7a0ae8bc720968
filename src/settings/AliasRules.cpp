/*
 * Checks an alias edit before it is saved, returning a sentence to show or nothing: the alias and
 * directory texts against the characters the file uses as separators and against "..", and the
 * whole formatted settings text against the limit that is read back.
 */
#include "settings/AliasRules.h"

#include "settings/SettingsFile.h"

namespace orvane {

namespace {

std::u16string Quoted(std::u16string_view text) {
    std::u16string quoted(1, u'"');
    quoted += text;
    quoted += u'"';
    return quoted;
}

std::u16string Decimal(size_t number) {
    std::string digits = std::to_string(number);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

std::optional<std::u16string> ProblemWithAlias(std::u16string_view aliasText,
                                               std::u16string_view directory) {
    // ']' is checked before ';', so an alias holding both is reported for ']'; the character is
    // quoted on its own through a one-character view of the loop variable.
    for (char16_t c : {u']', u';'}) {
        if (aliasText.find(c) != std::u16string_view::npos) {
            return u"The alias " + Quoted(aliasText) + u" holds " + Quoted({&c, 1}) +
                   u", which settings.dat cannot store.";
        }
    }
    if (aliasText.find(u"..") != std::u16string_view::npos) {
        return u"The alias " + Quoted(aliasText) +
               u" holds \"..\": requests holding \"..\" are always refused, so it could never "
               u"be reached.";
    }
    if (directory.find(u';') != std::u16string_view::npos) {
        return u"The directory " + Quoted(directory) +
               u" holds \";\", which settings.dat cannot store.";
    }
    return std::nullopt;
}

std::optional<std::u16string> ProblemWithSize(uint16_t portBefore, const CAliasTable& before,
                                              uint16_t portAfter, const CAliasTable& after) {
    // Both texts are formatted in full and measured in characters; e.g. a text already past the
    // limit passes if the change leaves it the same length or shorter, and is refused if it grows.
    size_t sizeBefore = FormatSettingsText(portBefore, before).size();
    size_t sizeAfter = FormatSettingsText(portAfter, after).size();
    // The final NUL is not needed to read the entries back.
    if (sizeAfter <= kSettingsReadLimitChars || sizeAfter <= sizeBefore) return std::nullopt;
    return u"The settings would no longer fit in the " + Decimal(kSettingsReadLimitBytes) +
           u" bytes of settings.dat that are read back; delete or shorten an alias first.";
}

}  // namespace orvane
