/*
 * Tests how alias entries store and show their URL prefix. SetAlias turns entered text into the
 * stored form, with backslash separators and a backslash at each end. ShownAlias turns that form
 * back into slashes, and MakeAliasEntry builds a whole entry. Passing a shown alias back through
 * SetAlias must give the same stored form.
 */
#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "settings/AliasEntry.h"

namespace orvane {
namespace {

// Rows compare as UTF-8, so a failing row prints as text.
std::string Show(std::u16string_view text) {
    return WideToUtf8(text);
}

TEST(SetAlias, NormalisesToTheStoredForm) {
    struct Row {
        const char* name;
        std::u16string_view entered;
        std::u16string_view stored;
    };
    // Empty, "/" and "\\" all become the one-backslash root rather than two backslashes. A
    // backslash already anywhere in the text stops the leading one from being added: "x\\y" stays
    // without one and only gets a trailing backslash. Each '/' turns into a backslash, so "//"
    // keeps its count of two.
    const Row rows[] = {
        {"empty text is the root", u"", u"\\"},
        {"slash is the root", u"/", u"\\"},
        {"backslash is the root", u"\\", u"\\"},
        {"leading slash", u"/x", u"\\x\\"},
        {"no leading separator", u"x", u"\\x\\"},
        {"slashes inside and after", u"/x/y/", u"\\x\\y\\"},
        {"two levels", u"/a/b", u"\\a\\b\\"},
        {"stored form without trailing", u"\\x", u"\\x\\"},
        {"already stored", u"\\~user\\", u"\\~user\\"},
        {"tilde without slash", u"~user", u"\\~user\\"},
        {"tilde with slashes", u"/~user/", u"\\~user\\"},
        {"a backslash anywhere suppresses the leading one", u"x\\y", u"x\\y\\"},
        {"mixed separators keep their count", u"x\\y/z", u"x\\y\\z\\"},
        {"double slash", u"//", u"\\\\"},
        {"a space is text", u" ", u"\\ \\"},
        {"non-ASCII passes unchanged", u"/caf\u00e9", u"\\caf\u00e9\\"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AliasEntry entry;
        entry.SetAlias(row.entered);
        EXPECT_EQ(Show(entry.alias), Show(row.stored));
    }
}

TEST(ShownAlias, TurnsBackslashesIntoSlashesAndSurvivesAnEdit) {
    struct Row {
        const char* name;
        std::u16string_view stored;
        std::u16string_view shown;
    };
    const Row rows[] = {
        {"root", u"\\", u"/"},
        {"one level", u"\\~user\\", u"/~user/"},
        {"two levels", u"\\a\\b\\", u"/a/b/"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Show(ShownAlias(row.stored)), Show(row.shown));
        // An Edit closed without change passes the shown form back through SetAlias.
        AliasEntry edited;
        // This is the round trip an unchanged Edit makes: shown form in, stored form back out.
        edited.SetAlias(ShownAlias(row.stored));
        EXPECT_EQ(Show(edited.alias), Show(row.stored));
    }
}

TEST(MakeAliasEntry, NormalisesTheAliasKeepsTheDirectoryAndNamesIndexHtml) {
    // The directory is kept as given, with its mixed separators and trailing space. Only the alias
    // is normalised.
    AliasEntry entry = MakeAliasEntry(u"/~user", u"\\www\\user/ ");
    EXPECT_EQ(Show(entry.alias), "\\~user\\");
    EXPECT_EQ(Show(entry.directory), "\\www\\user/ ");
    EXPECT_EQ(Show(entry.defaultDocument), "index.html");
}

}  // namespace
}  // namespace orvane
