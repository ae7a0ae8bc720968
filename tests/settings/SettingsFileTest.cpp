/*
 * Table tests for the settings text format. They cover ParsePortValue's integer conversion, the
 * entry rules and offset notes of ParseSettingsText, the UTF-16LE layout of SettingsTextFromBytes
 * and SettingsBytesFromText with their NUL and 2000-byte limit, FormatSettingsText's order, and a
 * round trip through all four. Each table row runs under SCOPED_TRACE, so a failure names its row.
 * Aliases and Listed turn an alias table into comparable pairs.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/CodePage.h"
#include "settings/SettingsFile.h"
#include "support/SettingsBytes.h"

namespace orvane {
namespace {

using test::Aliases;
using test::Listed;

std::u16string Wide(std::string_view ascii) {
    // Used here only on digit strings from std::to_string.
    return AnsiToWide(ascii);
}

TEST(ParsePortValue, ReadsLikeTheWideTextToIntegerConversion) {
    struct Row {
        const char* name;
        std::u16string_view value;
        uint16_t port;
    };
    // The expected values follow a 32-bit conversion clamped to its range and then cut to the low
    // 16 bits. For example, 70000 − 65536 = 4464 and −1 becomes 65535. 4294967376 clamps to
    // 2147483647 (0x7FFFFFFF), whose low 16 bits give 65535. −2147483568 is the minimum plus 80,
    // giving 80.
    const Row rows[] = {
        {"plain", u"8080", 8080},
        {"cut to 16 bits", u"70000", 4464},
        {"no digits", u"abc", 0},
        {"empty", u"", 0},
        {"digits up to the first other character", u"81x", 81},
        {"a space ends the number", u"8 0", 8},
        {"leading white space", u" \t\r\n81", 81},
        {"plus sign", u"+81", 81},
        {"minus one wraps", u"-1", 65535},
        {"sign without digits", u"-", 0},
        {"white space after the sign ends it", u"- 5", 0},
        {"exactly 65536", u"65536", 0},
        {"leading zeros", u"0000000000000000000000080", 80},
        {"largest 32-bit value", u"2147483647", 65535},
        {"one past saturates", u"2147483648", 65535},
        {"2^32 + 80 saturates instead of wrapping", u"4294967376", 65535},
        {"huge", u"99999999999999999999999999999999999999", 65535},
        {"huge negative saturates to the 32-bit minimum", u"-99999999999999999999999", 0},
        {"32-bit minimum plus 80", u"-2147483568", 80},
        {"full-width digits are not digits", u"\uff18\uff10", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ParsePortValue(row.value), row.port);
    }
}

TEST(ParseSettingsText, ReadsEntriesByTheFileRules) {
    struct Row {
        const char* name;
        std::u16string_view text;
        std::optional<uint16_t> port;
        Aliases aliases;
    };
    // An alias value drops its first character and runs up to the first ']', and slashes become
    // backslashes inside surrounding backslashes, so "[/docs]" gives "\docs\". With no ']', the
    // alias is "\" and the whole value is the directory.
    const Row rows[] = {
        {"empty text", u"", std::nullopt, {}},
        {"port only", u"port=8080;", 8080, {}},
        {"port out of range", u"port=70000;", 4464, {}},
        {"port without digits", u"port=abc;", 0, {}},
        {"port with trailing letters", u"port=81x;", 81, {}},
        {"a later port wins", u"port=81;dir=[/a]x;port=82;", 82, {{"\\a\\", "x"}}},
        {"first-run text",
         u"port=80;dir=[/]\\Program Files\\Tamsholt\\Orvane\\public_html;",
         80,
         {{"\\", "\\Program Files\\Tamsholt\\Orvane\\public_html"}}},
        {"bracketed alias",
         u"dir=[/docs]\\Storage Card\\docs;",
         std::nullopt,
         {{"\\docs\\", "\\Storage Card\\docs"}}},
        {"no brackets: root alias, whole value", u"dir=/docs;", std::nullopt, {{"\\", "/docs"}}},
        {"empty brackets", u"dir=[]\\www;", std::nullopt, {{"\\", "\\www"}}},
        {"first character skipped whatever it is", u"dir=x/a]y;", std::nullopt, {{"\\a\\", "y"}}},
        {"bracket first", u"dir=]y;", std::nullopt, {{"\\", "y"}}},
        {"only the first bracket ends the alias",
         u"dir=[/a]b]c;",
         std::nullopt,
         {{"\\a\\", "b]c"}}},
        {"only the first equals sign splits", u"dir=[a=b]c;", std::nullopt, {{"\\a=b\\", "c"}}},
        {"empty value", u"dir=;", std::nullopt, {{"\\", ""}}},
        {"duplicates are kept",
         u"dir=[/a]x;dir=[/a]x;",
         std::nullopt,
         {{"\\a\\", "x"}, {"\\a\\", "x"}}},
        {"keys are case-sensitive", u"Port=81;DIR=[/a]x;", std::nullopt, {}},
        {"a key with a leading space is another key", u" port=81;", std::nullopt, {}},
        {"byte-order mark spoils the first entry",
         u"\ufeffport=81;dir=[/a]x;",
         std::nullopt,
         {{"\\a\\", "x"}}},
        {"entries without equals sign are skipped", u"port;dir;=5;;;", std::nullopt, {}},
        {"unknown keys are skipped", u"host=x;port=90;", 90, {}},
        {"a fragment after the last ';' is dropped", u"port=81;dir=[/a]x", 81, {}},
        {"a cut port is dropped", u"dir=[/a]x;port=9", std::nullopt, {{"\\a\\", "x"}}},
        {"non-ASCII directory",
         u"dir=[/caf\u00e9]/srv/\u4e2d;",
         std::nullopt,
         {{"\\caf\xc3\xa9\\", "/srv/\xe4\xb8\xad"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SettingsContent content = ParseSettingsText(row.text);
        EXPECT_EQ(content.port, row.port);
        EXPECT_EQ(Listed(content.aliases), row.aliases);
        // Every parsed alias gets "index.html" as its default document.
        for (int i = 0; i < content.aliases.GetSize(); ++i) {
            EXPECT_EQ(WideToUtf8(content.aliases[i].defaultDocument), "index.html");
        }
    }
}

// What was skipped or read otherwise than written is noted with its byte offset; what the
// writer writes is never noted.
TEST(ParseSettingsText, NotesWhatItIgnoresAndWhere) {
    struct Row {
        const char* name;
        std::u16string text;
        std::vector<std::u16string> notes;
    };
    // Offsets count bytes, two per UTF-16 unit. "port=80;" is 8 units, so the next entry is at
    // byte 16. In "x=1;port=+8;y", "y" starts after 12 units, at byte 24. The ESC control
    // character is shown as '?'.
    const Row rows[] = {
        {"what the writer writes", u"port=80;dir=[\\]/srv/www;dir=[\\a\\]x;", {}},
        {"first-run text", FirstRunSettingsText(8080, u"/home/ann/public_html"), {}},
        {"empty", u"", {}},
        {"no closing semicolon",
         u"port=80;dir=[\\a\\]/cut",
         {u"byte 16: the text \"dir=[\\a\\]/cut\" has no closing \";\" and was ignored"}},
        {"unknown key", u"port=80;Port=81;", {u"byte 16: the unknown key \"Port\" was ignored"}},
        {"no equals sign",
         u"junk;port=80;",
         {u"byte 0: the entry \"junk\" has no \"=\" and was ignored"}},
        {"port with letters",
         u"port=81x;",
         {u"byte 0: the port \"81x\" is not a number from 0 to 65535; it was read as 81"}},
        {"port past 16 bits",
         u"port=70000;",
         {u"byte 0: the port \"70000\" is not a number from 0 to 65535; it was read as 4464"}},
        {"port without digits",
         u"port=;",
         {u"byte 0: the port \"\" is not a number from 0 to 65535; it was read as 0"}},
        {"control characters hidden",
         u"k\x1B[2J=1;",
         {u"byte 0: the unknown key \"k?[2J\" was ignored"}},
        {"several, in order",
         u"x=1;port=+8;y",
         {u"byte 0: the unknown key \"x\" was ignored",
          u"byte 8: the port \"+8\" is not a number from 0 to 65535; it was read as 8",
          u"byte 24: the text \"y\" has no closing \";\" and was ignored"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ParseSettingsText(row.text).notes, row.notes);
    }
}

TEST(SettingsTextFromBytes, DecodesLittleEndianUpToTheFirstNul) {
    struct Row {
        const char* name;
        std::string bytes;
        std::u16string text;
    };
    // Pairs are read low byte first, so "\x2d\x4e" gives U+4E2D. Only a pair that is zero in both
    // bytes ends the text. 2000 'a' bytes make 1000 units of 0x6161, and the "b" after them is
    // never read.
    const Row rows[] = {
        {"empty", "", u""},
        {"ASCII", std::string("p\0=\0;\0", 6), u"p=;"},
        {"stops at NUL", std::string("a\0\0\0b\0", 6), u"a"},
        {"no NUL at all", std::string("a\0b\0", 4), u"ab"},
        {"odd trailing byte dropped", std::string("a\0b", 3), u"a"},
        {"Latin-1 and CJK", std::string("\xe9\0\x2d\x4e", 4), u"\u00e9\u4e2d"},
        {"byte-order mark is a character",
         std::string("\xff\xfe"
                     "a\0",
                     4),
         u"\ufeffa"},
        {"a high byte of zero alone is no NUL", std::string("\0\x01", 2), u"\u0100"},
        {"only the first 2000 bytes", std::string(2000, 'a') + "b",
         std::u16string(1000, u'\u6161')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SettingsTextFromBytes(row.bytes), row.text);
    }
}

// The file's bytes for `text`, written out here by hand rather than by the writer.
std::string LittleEndian(std::u16string_view text) {
    // There is no terminator; callers append the two zero bytes themselves.
    std::string bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

TEST(SettingsReadLimit, OnlyEntriesWhollyInsideTheFirst2000BytesCount) {
    struct Row {
        const char* name;
        std::u16string_view head;
        int entriesInside;
    };
    // Each entry is 16 characters, "dir=[/aNN]dirNN;"; the limit is 1000 characters.
    const Row rows[] = {
        {"last entry ends exactly at the limit", u"port=80;", 62},  // 8 + 62 * 16 = 1000
        {"last entry cut by one character", u"port=800;", 61},      // 9 + 62 * 16 = 1001
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::u16string text(row.head);
        // The numbers 10 to 79 give 70 entries, all exactly 16 units long, which keeps the limit
        // arithmetic exact.
        for (int i = 10; i < 80; ++i) {
            std::u16string n = Wide(std::to_string(i));
            text += u"dir=[/a" + n + u"]dir" + n + u";";
        }
        SettingsContent content =
            ParseSettingsText(SettingsTextFromBytes(LittleEndian(text) + std::string(2, '\0')));
        ASSERT_EQ(content.aliases.GetSize(), row.entriesInside);
        // For example, 62 kept entries end at "dir71" and 61 at "dir70".
        std::u16string lastNumber = Wide(std::to_string(10 + row.entriesInside - 1));
        EXPECT_EQ(content.aliases[row.entriesInside - 1].directory, u"dir" + lastNumber);
    }
}

TEST(FormatSettingsText, WritesPortThenEveryAliasInOrder) {
    CAliasTable firstRun;
    firstRun.Add(MakeAliasEntry(u"/", u"\\Program Files\\Tamsholt\\Orvane\\public_html"));
    CAliasTable two;
    two.Add(MakeAliasEntry(u"/~user", u"\\www\\user"));
    two.Add(MakeAliasEntry(u"/", u"/srv/caf\u00e9"));
    struct Row {
        const char* name;
        uint16_t port;
        const CAliasTable& aliases;
        std::u16string_view text;
    };
    const CAliasTable none;
    // Alias "/" is written as "[\]" and "/~user" as "[\~user\]", and entries follow the table's
    // order.
    const Row rows[] = {
        {"no aliases", 8080, none, u"port=8080;"},
        {"port zero", 0, none, u"port=0;"},
        {"largest port", 65535, none, u"port=65535;"},
        {"saved first run", 80, firstRun,
         u"port=80;dir=[\\]\\Program Files\\Tamsholt\\Orvane\\public_html;"},
        {"two aliases in table order", 81, two,
         u"port=81;dir=[\\~user\\]\\www\\user;dir=[\\]/srv/caf\u00e9;"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FormatSettingsText(row.port, row.aliases), row.text);
    }
}

TEST(SettingsBytesFromText, WritesLittleEndianAndOneNul) {
    // Empty text is just the two-byte terminator.
    EXPECT_EQ(SettingsBytesFromText(u""), std::string(2, '\0'));
    EXPECT_EQ(SettingsBytesFromText(u"p=1;"), std::string("p\0=\0"
                                                          "1\0;\0\0\0",
                                                          10));
    // U+1F600 is written as the surrogate pair D83D DE00, each half low byte first.
    EXPECT_EQ(SettingsBytesFromText(u"\u00e9\u4e2d\U0001f600"),
              std::string("\xe9\0\x2d\x4e\x3d\xd8\x00\xde\0\0", 10));
}

TEST(SettingsText, WhatIsWrittenReadsBackTheSame) {
    // The aliases include ']' and '=' in a directory, an empty directory, a repeated alias and
    // non-ASCII text, to check that the format keeps them apart.
    CAliasTable aliases;
    aliases.Add(MakeAliasEntry(u"/", u"/srv/www"));
    aliases.Add(MakeAliasEntry(u"/caf\u00e9", u"/srv/caf\u00e9 \u4e2d"));
    aliases.Add(MakeAliasEntry(u"/a/b", u"rel=ative]dir"));
    aliases.Add(MakeAliasEntry(u"/a/b", u""));
    // The chain is format, then bytes, then text, then parse, the same path a save followed by a
    // load takes.
    SettingsContent read = ParseSettingsText(
        SettingsTextFromBytes(SettingsBytesFromText(FormatSettingsText(65535, aliases))));
    EXPECT_EQ(read.port, 65535);
    ASSERT_EQ(read.aliases.GetSize(), aliases.GetSize());
    for (int i = 0; i < aliases.GetSize(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.aliases[i], aliases[i]);
    }
}

}  // namespace
}  // namespace orvane
