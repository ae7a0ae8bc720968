// The log text keeps the most recent lines, whole.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/LogText.h"

namespace orvane {
namespace {

// Limit 3: after the third append holds a, b, c, d and e, the two oldest go and c, d and e stay; a
// two-line append is split into its lines, not kept as one entry.
TEST(LogText, KeepsTheMostRecentWholeLines) {
    LogText log(3);
    log.Append(u"a\r\n");
    log.Append(u"b\r\nc\r\n");
    EXPECT_EQ(log.Text(), u"a\r\nb\r\nc\r\n");
    log.Append(u"d\r\ne\r\n");
    EXPECT_EQ(log.Text(), u"c\r\nd\r\ne\r\n");
    EXPECT_EQ(log.LineCount(), 3u);
}

// "par" has no line end, so it is not yet a line and not counted; the next append completes it,
// giving two lines rather than three.
TEST(LogText, AFragmentWithoutLineEndJoinsTheNextAppend) {
    LogText log(10);
    log.Append(u"par");
    log.Append(u"tial\r\nnext\r\n");
    EXPECT_EQ(log.Text(), u"partial\r\nnext\r\n");
    EXPECT_EQ(log.LineCount(), 2u);
}

// An empty append adds no line and no empty fragment, so the count stays at zero.
TEST(LogText, EmptyAppendChangesNothing) {
    LogText log(10);
    log.Append(u"");
    EXPECT_EQ(log.Text(), u"");
    EXPECT_EQ(log.LineCount(), 0u);
}

// 6000 lines into a limit of 2500 drops 3500, so only lines numbered 3500 to 5999 remain.
TEST(LogText, LinesKeepTheirNumbersWhileOldOnesAreDropped) {
    // Past several blocks of lines, so that whole blocks are dropped at the front too.
    constexpr size_t kLimit = 2500;
    LogText log(kLimit);
    std::u16string expected;
    for (int i = 0; i < 6000; ++i) {
        const std::u16string line = u"line " + std::u16string(1, u'a' + i % 26) + u"\r\n";
        log.Append(line);
        // Builds the expected text from the last kLimit appends only, the ones the log should
        // still hold.
        if (i >= 6000 - static_cast<int>(kLimit)) expected += line;
    }
    EXPECT_EQ(log.LineCount(), kLimit);
    EXPECT_EQ(log.DroppedLines(), 6000u - kLimit);
    EXPECT_EQ(log.Text(), expected);
    EXPECT_EQ(log.Line(0), u"line " + std::u16string(1, u'a' + (6000 - kLimit) % 26) + u"\r\n");
    EXPECT_EQ(log.Line(kLimit - 1), u"line " + std::u16string(1, u'a' + 5999 % 26) + u"\r\n");
    // An index at or past LineCount() gives an empty string rather than failing.
    EXPECT_EQ(log.Line(kLimit), u"");  // past the end
}

TEST(LogText, AnyTextComesBackAsAppended) {
    using namespace std::string_literals;
    const std::u16string cases[] = {
        u"ascii\r\n"s,
        u"latin-1 \u00e9\u00ff\u0080\r\n"s,
        u"wider \u20ac\u4e2d\uffff\r\n"s,
        u"a pair \U0001F600 and lone halves \xd800 \xdfff\r\n"s,
        u"nul \0 inside\r\n"s,
        u"bare line end\n"s,
        u"\u00e9 wide first, \u4e2d\u00e9 wide runs, wide last \u20ac\r\n"s,
        u"\u4e2d\r\n"s,
    };
    LogText log(10);
    std::u16string all;
    for (const std::u16string& line : cases) {
        log.Append(line);
        all += line;
        // Each case is read back right after its append, so lone surrogate halves, an embedded NUL
        // and a bare LF must each survive as one whole line.
        EXPECT_EQ(log.Line(log.LineCount() - 1), line);
    }
    EXPECT_EQ(log.Text(), all);
}

// A single ASCII line takes a shorter road than other text; each row leaves it at one point,
// and what it narrowed before noticing must not stay behind.
TEST(LogText, AppendsSplitIntoLinesWhateverTheirMix) {
    using namespace std::string_literals;
    const struct {
        const char* name;
        std::vector<std::u16string> appends;
        std::vector<std::u16string> lines;
    } rows[] = {
        {"one ASCII line", {u"GET / HTTP/1.0\r\n"}, {u"GET / HTTP/1.0\r\n"}},
        {"a line finishing a fragment",
         {u"par", u"tial\r\n", u"x\r\n"},
         {u"partial\r\n", u"x\r\n"}},
        {"a fragment then a wide line", {u"par", u"t\u00e9\r\n"}, {u"part\u00e9\r\n"}},
        {"a line end alone", {u"\n", u"\r\n"}, {u"\n", u"\r\n"}},
        {"a line end inside", {u"a\nb\r\n"}, {u"a\n", u"b\r\n"}},
        {"wide last", {u"ab\u00e9\n"}, {u"ab\u00e9\n"}},
        {"a wide unit whose low byte is a line end",
         {u"a\u010a\n", u"b\r\n"},
         {u"a\u010a\n", u"b\r\n"}},
        {"a wide unit whose low byte is a line end, ending it",
         {u"a\u010a"s, u"\n"s},
         {u"a\u010a\n"}},
        {"nul inside", {u"a\0b\r\n"s}, {u"a\0b\r\n"s}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LogText log(10);
        for (const std::u16string& text : row.appends) log.Append(text);
        // ASSERT rather than EXPECT, so the loop below never indexes past row.lines when the
        // counts differ.
        ASSERT_EQ(log.LineCount(), row.lines.size());
        std::u16string all;
        for (size_t i = 0; i < row.lines.size(); ++i) {
            EXPECT_EQ(log.Line(i), row.lines[i]) << "line " << i;
            all += row.lines[i];
        }
        EXPECT_EQ(log.Text(), all);
    }
}

// With limit 0 every completed line is counted as dropped at once and none is kept; the count
// keeps growing across appends.
TEST(LogText, NoLinesKeptWithALimitOfZero) {
    LogText log(0);
    log.Append(u"a\r\nb\r\n");
    EXPECT_EQ(log.LineCount(), 0u);
    EXPECT_EQ(log.Text(), u"");
    EXPECT_EQ(log.DroppedLines(), 2u);
    log.Append(u"c\r\n");
    EXPECT_EQ(log.DroppedLines(), 3u);
}

}  // namespace
}  // namespace orvane
