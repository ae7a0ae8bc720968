/*
 * Checks ContentTypeTable, which maps a file extension, dot included, to a media type read from a
 * list in the mime.types format, or from a built-in table when the list cannot be opened. Each
 * test writes its list into a TempDir, builds a table from that path and looks keys up with Find,
 * which returns no value for a key it does not know. Further tests cover when the built-in table
 * is chosen, the lookup counter, and the single instance returned by SystemContentTypeTable.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/ContentTypeTable.h"
#include "support/AsAnotherUser.h"
#include "support/TempDir.h"

namespace orvane {
namespace {

using test::TempDir;

// Each line exercises one parsing rule: comment and blank lines, a type with no extensions, CR
// before LF, leading and trailing spaces, a '#' that ends the extensions, a commented-out type,
// and htm and js claimed by two lines each, so that the first line's type must win.
const char kList[] =
    "# A list in the system's format\n"
    "\n"
    "text/html\t\t\t\thtml htm shtml\n"
    "text/x-second-html\t\thtm\n"
    "text/css css\r\n"
    "application/x-no-extensions\n"
    "#image/png png\n"
    "application/x-mixed\t\tMiXeD\n"
    "  text/indented   ind  \n"
    "application/x-trailing\ttrl # a note after the extensions\n"
    "application/javascript js\n"
    "text/javascript js mjs\n";

struct Lookup {
    const char* name;
    std::u16string key;
    std::optional<std::u16string> expected;
};

// Compares the whole optional, so a nullopt row checks that the key is absent rather than mapped
// to an empty type.
void ExpectLookups(const ContentTypeTable& table, const std::vector<Lookup>& rows) {
    for (const Lookup& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(table.Find(row.key), row.expected);
    }
}

TEST(ContentTypeTableTest, ReadsTheListWithItsRules) {
    TempDir dir;
    ContentTypeTable table(dir.Write("mime.types", kList).string());
    EXPECT_FALSE(table.UsingBuiltInTable());
    // A key must be exactly a dot and one extension, matched without regard to case on either
    // side. A bare extension, a whole path, a lone dot, an empty key and ..htm all miss.
    const std::vector<Lookup> rows = {
        {"first extension of a line", u".html", u"text/html"},
        {"later extension of a line", u".shtml", u"text/html"},
        {"named twice: the first line wins", u".htm", u"text/html"},
        {"first line wins over a later, more usual one", u".js", u"application/javascript"},
        {"only on the later line", u".mjs", u"text/javascript"},
        {"carriage return before the line end", u".css", u"text/css"},
        {"upper-case key", u".HTM", u"text/html"},
        {"mixed-case key", u".CsS", u"text/css"},
        {"mixed case in the list", u".mixed", u"application/x-mixed"},
        {"indented line", u".ind", u"text/indented"},
        {"extension before a comment", u".trl", u"application/x-trailing"},
        {"word of a comment is no extension", u".note", std::nullopt},
        {"commented-out line", u".png", std::nullopt},
        {"a type is no extension", u".text/html", std::nullopt},
        {"unknown extension", u".xyz", std::nullopt},
        {"key without its dot", u"htm", std::nullopt},
        {"whole path without a dot", u"\\www\\README", std::nullopt},
        {"path that ends in an extension", u"\\www\\a.htm", std::nullopt},
        {"lone dot", u".", std::nullopt},
        {"empty key", u"", std::nullopt},
        {"two dots", u"..htm", std::nullopt},
    };
    ExpectLookups(table, rows);
}

// Only a list that cannot be opened as a file selects the built-in table. A readable list with no
// entries gives a table that knows nothing, so Find for .html has a value exactly when the
// built-in table is used.
TEST(ContentTypeTableTest, BuiltInTableOnlyWhenTheListCannotBeRead) {
    TempDir dir;
    // A directory at the list path counts as unreadable, like a missing file.
    std::filesystem::create_directory(dir / "folder");
    struct Row {
        const char* name;
        std::string listPath;
        bool builtIn;
    };
    const Row rows[] = {
        {"missing list", (dir / "missing.types").string(), true},
        {"a directory in its place", (dir / "folder").string(), true},
        {"empty list", dir.Write("empty.types", "").string(), false},
        {"list of comments only", dir.Write("comments.types", "# nothing\n").string(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ContentTypeTable table(row.listPath);
        EXPECT_EQ(table.UsingBuiltInTable(), row.builtIn);
        EXPECT_EQ(table.Find(u".html").has_value(), row.builtIn);
    }
}

TEST(ContentTypeTableTest, UnreadableListFallsBackToBuiltInTable) {
    TempDir dir;
    // Opens the temporary directory to every user so the other user can reach the list; chmod 0
    // then takes all permission bits off the list itself.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
    std::string list = dir.Write("closed.types", "text/x-closed html\n").string();
    ASSERT_EQ(chmod(list.c_str(), 0), 0);
    // Permission bits never deny root: the list is read as another user.
    int outcome = test::RunAsAnotherUser([&] {
        // Returns 0 only when the list was refused and the built-in table answered .html; 1 and 2
        // tell the two failures apart.
        ContentTypeTable table(list);
        if (!table.UsingBuiltInTable()) return 1;
        return table.Find(u".html") == u"text/html" ? 0 : 2;
    });
    EXPECT_EQ(outcome, 0);
}

TEST(ContentTypeTableTest, BuiltInTableCoversTheCommonWebTypes) {
    TempDir dir;
    // The list path names a file that is never written, which forces the built-in table.
    ContentTypeTable table((dir / "missing.types").string());
    ASSERT_TRUE(table.UsingBuiltInTable());
    const std::vector<Lookup> rows = {
        {"html", u".html", u"text/html"},
        {"htm", u".htm", u"text/html"},
        {"css", u".css", u"text/css"},
        {"js", u".js", u"text/javascript"},
        {"mjs", u".mjs", u"text/javascript"},
        {"json", u".json", u"application/json"},
        {"txt", u".txt", u"text/plain"},
        {"xml", u".xml", u"application/xml"},
        {"svg", u".svg", u"image/svg+xml"},
        {"png", u".png", u"image/png"},
        {"jpg", u".jpg", u"image/jpeg"},
        {"jpeg", u".jpeg", u"image/jpeg"},
        {"gif", u".gif", u"image/gif"},
        {"webp", u".webp", u"image/webp"},
        {"ico", u".ico", u"image/vnd.microsoft.icon"},
        {"pdf", u".pdf", u"application/pdf"},
        {"zip", u".zip", u"application/zip"},
        {"gz", u".gz", u"application/gzip"},
        {"wasm", u".wasm", u"application/wasm"},
        {"mp3", u".mp3", u"audio/mpeg"},
        {"mp4", u".mp4", u"video/mp4"},
        {"webm", u".webm", u"video/webm"},
        {"woff", u".woff", u"font/woff"},
        {"woff2", u".woff2", u"font/woff2"},
        {"upper case", u".PNG", u"image/png"},
        {"without its dot", u"html", std::nullopt},
        {"unknown", u".xyz", std::nullopt},
    };
    ExpectLookups(table, rows);
}

// Every Find call counts, including a miss and a key without a dot, so three calls give 3.
TEST(ContentTypeTableTest, CountsEveryLookup) {
    TempDir dir;
    ContentTypeTable table(dir.Write("mime.types", kList).string());
    EXPECT_EQ(table.LookupCount(), 0);
    table.Find(u".html");
    table.Find(u".unknown");
    table.Find(u"nodot");
    EXPECT_EQ(table.LookupCount(), 3);
}

// Comparing addresses shows the second call returns the same instance instead of building another.
TEST(ContentTypeTableTest, SystemTableIsLoadedOnce) {
    const ContentTypeTable& first = SystemContentTypeTable();
    const ContentTypeTable& second = SystemContentTypeTable();
    EXPECT_EQ(&first, &second);
    // Both the system's list and the built-in table know this one.
    EXPECT_EQ(first.Find(u".html"), u"text/html");
}

}  // namespace
}  // namespace orvane
