// The log text keeps the most recent lines, whole.

#include <gtest/gtest.h>

#include "server/LogText.h"

namespace orvane {
namespace {

TEST(LogText, KeepsTheMostRecentWholeLines) {
    LogText log(3);
    log.Append(u"a\r\n");
    log.Append(u"b\r\nc\r\n");
    EXPECT_EQ(log.Text(), u"a\r\nb\r\nc\r\n");
    log.Append(u"d\r\ne\r\n");
    EXPECT_EQ(log.Text(), u"c\r\nd\r\ne\r\n");
    EXPECT_EQ(log.LineCount(), 3u);
}

TEST(LogText, AFragmentWithoutLineEndJoinsTheNextAppend) {
    LogText log(10);
    log.Append(u"par");
    log.Append(u"tial\r\nnext\r\n");
    EXPECT_EQ(log.Text(), u"partial\r\nnext\r\n");
    EXPECT_EQ(log.LineCount(), 2u);
}

TEST(LogText, EmptyAppendChangesNothing) {
    LogText log(10);
    log.Append(u"");
    EXPECT_EQ(log.Text(), u"");
    EXPECT_EQ(log.LineCount(), 0u);
}

}  // namespace
}  // namespace orvane
