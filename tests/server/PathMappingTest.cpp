/*
 * These tests turn request paths into local file paths through an alias table, with the helpers
 * below turning rows into calls. ConvertSlashes turns '/' into '\\', and MapUrlToLocalPath asks a
 * lookup callback for each directory prefix of the converted path, longest first, stopping at the
 * first entry found. It then joins that entry's directory with the rest of the path past the
 * alias, adding the default document only when nothing remains. FindAliasIn is the usual lookup,
 * matching whole aliases without regard to case. PathForMapping first re-reads byte-per-character
 * text as strict UTF-8, and the mapping checks must hold on its result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "server/PathMapping.h"

namespace orvane {
namespace {

// Entries in their stored form, as the settings hold them.
AliasEntry Entry(std::u16string alias, std::u16string directory,
                 std::u16string defaultDocument = u"index.html") {
    AliasEntry entry;
    entry.alias = std::move(alias);
    entry.directory = std::move(directory);
    entry.defaultDocument = std::move(defaultDocument);
    return entry;
}

// Entries keep the order given here; that order matters to FindAliasIn, which returns the first
// equal alias.
CAliasTable Table(std::initializer_list<AliasEntry> entries) {
    CAliasTable table;
    for (const AliasEntry& entry : entries) table.Add(entry);
    return table;
}

// Maps through `table`, recording every directory that was asked for.
struct Mapping {
    bool mapped = false;
    std::u16string localPath;
    // Each directory the mapper asked the callback for, in the order asked; a refused path leaves
    // it empty.
    std::vector<std::u16string> tried;
};

Mapping Map(const CAliasTable& table, std::u16string_view requestPath) {
    Mapping result;
    // A marker value, so a failed mapping can be shown to leave the out-parameter unwritten.
    result.localPath = u"untouched";
    result.mapped = MapUrlToLocalPath(
        requestPath,
        [&](const std::u16string& directory) {
            result.tried.push_back(directory);
            return FindAliasIn(table, directory);
        },
        result.localPath);
    return result;
}

// std::u16string(u"\0") would stop at the terminator and be empty; the count constructor gives
// exactly one NUL unit.
std::u16string Nul() {
    return std::u16string(1, u'\0');
}

TEST(PathMappingTest, ConvertSlashesReplacesEveryForwardSlash) {
    struct Row {
        const char* name;
        std::u16string path;
        std::u16string expected;
    };
    const Row rows[] = {
        {"root", u"/", u"\\"},
        {"nested", u"/a/b/c.htm", u"\\a\\b\\c.htm"},
        {"doubled", u"//a//", u"\\\\a\\\\"},
        {"backslashes kept", u"\\a/b\\c", u"\\a\\b\\c"},
        {"no slash", u"index.html", u"index.html"},
        {"empty", u"", u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ConvertSlashes(row.path), row.expected);
    }
}

// The part up to and including the last backslash: "\\pub" gives "\\" because "pub" without a
// trailing backslash counts as a file name; with no backslash at all the result is empty.
TEST(PathMappingTest, GetDirectoryPartEndsAtTheLastBackslash) {
    struct Row {
        const char* name;
        std::u16string path;
        std::u16string expected;
    };
    const Row rows[] = {
        {"root", u"\\", u"\\"},
        {"file in root", u"\\a.htm", u"\\"},
        {"nested file", u"\\pub\\a\\b.htm", u"\\pub\\a\\"},
        {"directory", u"\\pub\\", u"\\pub\\"},
        {"directory without its backslash", u"\\pub", u"\\"},
        {"forward slashes are not separators here", u"/pub/a.htm", u""},
        {"no backslash", u"index.html", u""},
        {"empty", u"", u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GetDirectoryPart(row.path), row.expected);
    }
}

// "\\pub\\" and "\\PUB\\" are equal without regard to case, so "\\Pub\\" finds the earlier one,
// "\\first"; É and é also match, so case folding covers Latin-1 letters beyond ASCII.
TEST(PathMappingTest, FindAliasInTakesTheFirstEqualAliasIgnoringCase) {
    const CAliasTable table = Table({
        Entry(u"\\", u"\\www"),
        Entry(u"\\pub\\", u"\\first"),
        Entry(u"\\PUB\\", u"\\second"),
        Entry(u"\\Caf\u00C9\\", u"\\cafe"),
    });
    struct Row {
        const char* name;
        std::u16string directory;
        const char16_t* expectedDirectory;  // null: no entry
    };
    const Row rows[] = {
        {"root", u"\\", u"\\www"},
        {"exact", u"\\pub\\", u"\\first"},
        {"other case finds the earlier entry", u"\\Pub\\", u"\\first"},
        {"Latin-1 letters ignore case too", u"\\caf\u00E9\\", u"\\cafe"},
        {"without the trailing backslash", u"\\pub", nullptr},
        {"longer directory", u"\\pub\\a\\", nullptr},
        {"forward-slash form never matches", u"/pub/", nullptr},
        {"empty", u"", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const AliasEntry* found = FindAliasIn(table, row.directory);
        if (row.expectedDirectory == nullptr) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->directory, row.expectedDirectory);
        }
    }
    EXPECT_EQ(FindAliasIn(CAliasTable(), u"\\"), nullptr);
}

struct MappingRow {
    const char* name;
    std::u16string requestPath;
    std::vector<std::u16string> tried;
    std::u16string localPath;  // empty: the mapping fails and leaves it untouched
};

// tried is compared even when the mapping fails, so a refused path must also show that no
// directory was asked for.
void ExpectMappings(const CAliasTable& table, const std::vector<MappingRow>& rows) {
    for (const MappingRow& row : rows) {
        SCOPED_TRACE(row.name);
        Mapping result = Map(table, row.requestPath);
        EXPECT_EQ(result.tried, row.tried);
        if (row.localPath.empty()) {
            EXPECT_FALSE(result.mapped);
            EXPECT_EQ(result.localPath, u"untouched");
        } else {
            EXPECT_TRUE(result.mapped);
            EXPECT_EQ(result.localPath, row.localPath);
        }
    }
}

// "/pub/a/b.htm" becomes "\\pub\\a\\b.htm"; "\\pub\\a\\" has no entry, "\\pub\\" does, and the
// rest past its 5 characters, "a\\b.htm", joins "\\www\\pub" with a backslash. "/docs/" keeps a
// remainder "docs\\", so no default document is added.
TEST(PathMappingTest, RootAndPubAliases) {
    const CAliasTable table = Table({Entry(u"\\", u"\\www"), Entry(u"\\pub\\", u"\\www\\pub")});
    const std::vector<MappingRow> rows = {
        {"root", u"/", {u"\\"}, u"\\www\\index.html"},
        {"file in root", u"/a.htm", {u"\\"}, u"\\www\\a.htm"},
        {"longest prefix first",
         u"/pub/a/b.htm",
         {u"\\pub\\a\\", u"\\pub\\"},
         u"\\www\\pub\\a\\b.htm"},
        {"aliased directory itself", u"/pub/", {u"\\pub\\"}, u"\\www\\pub\\index.html"},
        {"alias ignores case, remainder keeps it",
         u"/PUB/X.htm",
         {u"\\PUB\\"},
         u"\\www\\pub\\X.htm"},
        {"alias without its slash falls to the root", u"/pub", {u"\\"}, u"\\www\\pub"},
        {"subdirectory gets no default document",
         u"/docs/",
         {u"\\docs\\", u"\\"},
         u"\\www\\docs\\"},
        {"subdirectory below an alias, no slash", u"/pub/a", {u"\\pub\\"}, u"\\www\\pub\\a"},
        {"subdirectory below an alias, slash",
         u"/pub/a/",
         {u"\\pub\\a\\", u"\\pub\\"},
         u"\\www\\pub\\a\\"},
        {"backslashes in the request count as separators",
         u"\\pub\\x.htm",
         {u"\\pub\\"},
         u"\\www\\pub\\x.htm"},
        {"doubled slash", u"//a.htm", {u"\\\\", u"\\"}, u"\\www\\\\a.htm"},
        {"no leading slash", u"index.html", {}, u""},
        {"empty path", u"", {}, u""},
    };
    ExpectMappings(table, rows);
}

// Any ".." is refused, even inside "x..txt", as is any NUL; tried stays empty because these checks
// come before the first lookup. A single dot passes.
TEST(PathMappingTest, RefusesDotDotAndNulBeforeAskingForAnAlias) {
    const CAliasTable table = Table({Entry(u"\\", u"\\www")});
    const std::vector<MappingRow> rows = {
        {"parent directory", u"/a/../b", {}, u""},
        {"leading parent directory", u"/../etc/passwd", {}, u""},
        {"decoded %2e%2e/ at the start", u"/../", {}, u""},
        {"dots inside a file name", u"/x..txt", {}, u""},
        {"trailing dots", u"/a/..", {}, u""},
        {"backslash form", u"\\..\\b", {}, u""},
        {"NUL inside the name", u"/a.htm" + Nul() + u".txt", {}, u""},
        {"NUL at the end", u"/a.htm" + Nul(), {}, u""},
        {"single dots are fine", u"/./a.b.htm", {u"\\.\\", u"\\"}, u"\\www\\.\\a.b.htm"},
    };
    ExpectMappings(table, rows);
}

// With no entry for "\\", a path that only the root would cover fails after asking for "\\";
// "/pub" is such a path, since without its slash its directory is "\\".
TEST(PathMappingTest, WithoutRootAliasOnlyCoveredPathsMap) {
    const CAliasTable table = Table({Entry(u"\\pub\\", u"\\www\\pub")});
    const std::vector<MappingRow> rows = {
        {"root is not covered", u"/a.htm", {u"\\"}, u""},
        {"neither is /", u"/", {u"\\"}, u""},
        {"the alias is", u"/pub/a.htm", {u"\\pub\\"}, u"\\www\\pub\\a.htm"},
        {"alias without its slash", u"/pub", {u"\\"}, u""},
    };
    ExpectMappings(table, rows);
    ExpectMappings(CAliasTable(), {{"empty table", u"/a.htm", {u"\\"}, u""}});
}

// Lookups go from the longest prefix down and stop at the first hit, so the deepest alias wins in
// either table order; "/a/b" has directory "\\a\\", so "\\a\\b\\" is never asked for.
TEST(PathMappingTest, LongestPrefixWinsWhateverTheTableOrder) {
    const CAliasTable shortFirst = Table({
        Entry(u"\\", u"\\root"),
        Entry(u"\\a\\", u"\\A"),
        Entry(u"\\a\\b\\", u"\\AB"),
    });
    const CAliasTable longFirst = Table({
        Entry(u"\\a\\b\\", u"\\AB"),
        Entry(u"\\a\\", u"\\A"),
        Entry(u"\\", u"\\root"),
    });
    const std::vector<MappingRow> rows = {
        {"deepest alias", u"/a/b/c.htm", {u"\\a\\b\\"}, u"\\AB\\c.htm"},
        {"below the deepest alias",
         u"/a/b/c/d.htm",
         {u"\\a\\b\\c\\", u"\\a\\b\\"},
         u"\\AB\\c\\d.htm"},
        {"middle alias", u"/a/c.htm", {u"\\a\\"}, u"\\A\\c.htm"},
        {"middle alias itself", u"/a/", {u"\\a\\"}, u"\\A\\index.html"},
        {"deepest alias named without its slash", u"/a/b", {u"\\a\\"}, u"\\A\\b"},
        {"root", u"/c.htm", {u"\\"}, u"\\root\\c.htm"},
    };
    {
        SCOPED_TRACE("short aliases first");
        ExpectMappings(shortFirst, rows);
    }
    {
        SCOPED_TRACE("long aliases first");
        ExpectMappings(longFirst, rows);
    }
}

// The stored directory is used as written: forward slashes stay, and a trailing backslash is kept,
// so "\\srv\\slash\\" plus "\\x" gives a doubled separator.
TEST(PathMappingTest, EntryValuesAreUsedAsStored) {
    const CAliasTable table = Table({
        Entry(u"\\", u"/srv/www"),
        Entry(u"\\home\\", u"\\srv\\home", u"start.htm"),
        Entry(u"\\slash\\", u"\\srv\\slash\\"),
    });
    const std::vector<MappingRow> rows = {
        {"directory entered with forward slashes",
         u"/a/b.htm",
         {u"\\a\\", u"\\"},
         u"/srv/www\\a\\b.htm"},
        {"the entry's own default document", u"/home/", {u"\\home\\"}, u"\\srv\\home\\start.htm"},
        {"a trailing separator is not removed", u"/slash/x", {u"\\slash\\"}, u"\\srv\\slash\\\\x"},
    };
    ExpectMappings(table, rows);

    std::u16string localPath;
    ASSERT_TRUE(MapUrlToLocalPath(
        u"/a/b.htm", [&](const std::u16string& d) { return FindAliasIn(table, d); }, localPath));
    // NativePath is expected to turn the mixed "/srv/www\\a\\b.htm" into "/srv/www/a/b.htm".
    EXPECT_EQ(NativePath(localPath), "/srv/www/a/b.htm");
}

// Paths of tens of thousands of directories, as a hostile client sends them: every
// directory prefix is still asked for, longest first, and the longest alias still wins.
TEST(PathMappingTest, VeryDeepPathsAskForEveryPrefixFromTheLongest) {
    // "\\a\\a\\" is 5 characters long; the 32,000-level path must reach it only after asking for
    // every longer prefix first.
    const CAliasTable table = Table({Entry(u"\\", u"\\www"), Entry(u"\\a\\a\\", u"\\deep")});
    std::u16string manyA = u"/";
    for (int i = 0; i < 32000; ++i) manyA += u"a/";
    const std::u16string manySlashes(65500, u'/');
    struct Row {
        const char* name;
        std::u16string requestPath;
        size_t winnerLength;  // the last directory asked for is the winning alias
        std::u16string expected;
    };
    const Row rows[] = {
        {"32,000 directories reach the two-level alias", manyA + u"x.htm", 5,
         u"\\deep\\" + ConvertSlashes(manyA.substr(5)) + u"x.htm"},
        {"65,500 slashes fall back to the root", manySlashes, 1,
         u"\\www\\" + ConvertSlashes(manySlashes.substr(1))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Lengths only: copies of every prefix would take gigabytes.
        std::vector<size_t> asked;
        bool allDirectories = true;
        std::u16string localPath;
        ASSERT_TRUE(MapUrlToLocalPath(
            row.requestPath,
            [&](const std::u16string& directory) {
                // The callback keeps only lengths and checks that every directory asked for ends
                // in a backslash.
                asked.push_back(directory.size());
                allDirectories = allDirectories && directory.ends_with(u'\\');
                return FindAliasIn(table, directory);
            },
            localPath));
        EXPECT_EQ(localPath, row.expected);
        EXPECT_TRUE(allDirectories);

        std::vector<size_t> prefixes;
        const std::u16string path = ConvertSlashes(row.requestPath);
        // Every backslash at index i gives a prefix of length i + 1, collected from the end so the
        // lengths run longest first, as the mapper asks.
        for (size_t i = path.size(); i-- > 0;) {
            if (path[i] == u'\\') prefixes.push_back(i + 1);
        }
        // Lookups stop at the winning alias, so the expected lengths are cut just after
        // winnerLength; for the slashes row, winner 1 keeps all 65,500.
        prefixes.erase(std::find(prefixes.begin(), prefixes.end(), row.winnerLength) + 1,
                       prefixes.end());
        EXPECT_EQ(asked, prefixes);
    }
}

// The callback ignores the directory and always answers with one fixed entry. A "\\" answer leaves
// "x\\y.htm" as the remainder; an alias as long as the path or longer leaves none, so the default
// document is added.
TEST(PathMappingTest, FindAliasAnswerDecidesTheRemainder) {
    // A connection class of its own may answer with any entry; the remainder is cut at the
    // length of that entry's alias.
    const AliasEntry everything = Entry(u"\\", u"\\all");
    const AliasEntry tooLong = Entry(u"\\much\\longer\\alias\\", u"\\long");
    struct Row {
        const char* name;
        const AliasEntry* entry;
        std::u16string requestPath;
        std::u16string expected;
    };
    const Row rows[] = {
        {"root answer for a deep path", &everything, u"/x/y.htm", u"\\all\\x\\y.htm"},
        {"alias longer than the path", &tooLong, u"/x", u"\\long\\index.html"},
        {"alias as long as the path", &tooLong, u"/much/longer/alias/", u"\\long\\index.html"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::u16string localPath;
        ASSERT_TRUE(MapUrlToLocalPath(
            row.requestPath, [&](const std::u16string&) { return row.entry; }, localPath));
        EXPECT_EQ(localPath, row.expected);
    }
}

// Characters as the request decoder leaves them: one per byte.
std::u16string Bytes(std::string_view bytes) {
    std::u16string chars;
    for (char byte : bytes) chars += static_cast<char16_t>(static_cast<unsigned char>(byte));
    return chars;
}

// The text is decoded only when all of it is well-formed UTF-8 and every character fits in a byte;
// otherwise it is returned unchanged. So "valid then invalid" stays whole, a character above 255
// keeps the following C3 A9 undecoded, and U+1F600 comes out as a surrogate pair.
TEST(PathMappingTest, PathForMappingReadsOnlyStrictUtf8) {
    struct Row {
        const char* name;
        std::u16string decoded;
        std::u16string expected;
    };
    const Row rows[] = {
        {"ASCII stays", u"/a/b.htm", u"/a/b.htm"},
        {"two-byte letter", Bytes("/caf\xC3\xA9.html"), u"/caf\u00E9.html"},
        {"three-byte sign", Bytes("/\xE2\x82\xAC.txt"), u"/\u20AC.txt"},
        {"four-byte character", Bytes("/\xF0\x9F\x98\x80"), u"/\U0001F600"},
        {"highest character", Bytes("/\xF4\x8F\xBF\xBF"), u"/\U0010FFFF"},
        {"the replacement character itself", Bytes("/\xEF\xBF\xBD"), u"/\uFFFD"},
        {"lone Latin-1 byte stays", Bytes("/\xE9"), Bytes("/\xE9")},
        {"overlong dot stays", Bytes("/\xC0\xAE\xC0\xAE/x"), Bytes("/\xC0\xAE\xC0\xAE/x")},
        {"overlong C1", Bytes("/\xC1\xBF"), Bytes("/\xC1\xBF")},
        {"overlong three-byte", Bytes("/\xE0\x80\xAE"), Bytes("/\xE0\x80\xAE")},
        {"overlong four-byte", Bytes("/\xF0\x80\x80\xAE"), Bytes("/\xF0\x80\x80\xAE")},
        {"surrogate", Bytes("/\xED\xA0\x80"), Bytes("/\xED\xA0\x80")},
        {"above U+10FFFF", Bytes("/\xF4\x90\x80\x80"), Bytes("/\xF4\x90\x80\x80")},
        {"lead byte F5", Bytes("/\xF5\x80\x80\x80"), Bytes("/\xF5\x80\x80\x80")},
        {"lone continuation byte", Bytes("/\x80"), Bytes("/\x80")},
        {"cut short", Bytes("/caf\xC3"), Bytes("/caf\xC3")},
        {"valid then invalid", Bytes("/\xC3\xA9\xE9"), Bytes("/\xC3\xA9\xE9")},
        {"character above 255 stays", u"/\u20AC\u00C3\u00A9", u"/\u20AC\u00C3\u00A9"},
        {"empty", u"", u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PathForMapping(row.decoded), row.expected);
    }
}

// The checks run on the decoded form: an encoded É matches the é alias without regard to case, and
// NUL and ".." are still refused. Overlong C0 AE pairs stay as bytes, so they are not dots and
// reach the root alias as a directory name.
TEST(PathMappingTest, ChecksRunOnThePathThatIsMapped) {
    const CAliasTable table = Table({Entry(u"\\", u"\\www"), Entry(u"\\caf\u00E9\\", u"\\cafe")});
    const std::vector<MappingRow> rows = {
        {"UTF-8 file name",
         PathForMapping(Bytes("/caf\xC3\xA9.html")),
         {u"\\"},
         u"\\www\\caf\u00E9.html"},
        {"UTF-8 alias, other case",
         PathForMapping(Bytes("/CAF\xC3\x89/a.htm")),
         {u"\\CAF\u00C9\\"},
         u"\\cafe\\a.htm"},
        {"NUL next to UTF-8", PathForMapping(Bytes("/caf\xC3\xA9") + Nul()), {}, u""},
        {"dots next to UTF-8", PathForMapping(Bytes("/\xC3\xA9/../x")), {}, u""},
        {"overlong dots are not dots",
         PathForMapping(Bytes("/\xC0\xAE\xC0\xAE/x")),
         {Bytes("\\\xC0\xAE\xC0\xAE\\"), u"\\"},
         Bytes("\\www\\\xC0\xAE\xC0\xAE\\x")},
    };
    ExpectMappings(table, rows);
}

}  // namespace
}  // namespace orvane
