/*
 * Checks CAliasTable, a growable array of AliasEntry values, through growth cases and content
 * cases. Growth rows start from an empty table, may call SetSize with a size and a step, add
 * numbered entries, and then compare size, capacity and the stored step, so the expected
 * capacities spell out the allocation rule. Content tests compare entries built by Numbered,
 * either whole or by their directory converted to UTF-8 by Directories.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "settings/CAliasTable.h"

namespace orvane {
namespace {

// Builds a distinct entry for each n: alias "/a<n>" and directory "/srv/<n>". Decimal digits are
// ASCII, so widening each char to char16_t gives the same text in UTF-16.
AliasEntry Numbered(int n) {
    std::u16string digits;
    for (char c : std::to_string(n)) digits += static_cast<char16_t>(c);
    return MakeAliasEntry(u"/a" + digits, u"/srv/" + digits);
}

std::vector<std::string> Directories(const CAliasTable& table) {
    std::vector<std::string> directories;
    for (int i = 0; i < table.GetSize(); ++i) directories.push_back(WideToUtf8(table[i].directory));
    return directories;
}

TEST(AliasTableGrowth, FollowsTheStepRule) {
    struct Row {
        const char* name;
        int startSize;    // SetSize on an empty table first, 0 for none
        int startGrowBy;  // growth step given with it
        int adds;
        int capacity;  // after the adds
    };
    // As the rows show, growing a full table of count n adds max(4, n / 8) slots, capped at 1024,
    // unless a nonzero step was stored. For example, count 41 gives 41 / 8 = 5, so 46, and count
    // 10000 gives 1250, capped to 1024, so 11024. An empty table's first add allocates exactly one
    // slot.
    const Row rows[] = {
        {"first add allocates exactly one", 0, 0, 1, 1},
        {"second add grows by the minimum step 4", 0, 0, 2, 5},
        {"fifth add still fits", 0, 0, 5, 5},
        {"sixth add grows by 4 again", 0, 0, 6, 9},
        {"count 37 still steps by 4", 0, 0, 38, 41},
        {"count 41 steps by 5", 0, 0, 42, 46},
        {"a full table of 40 grows to 45", 40, 0, 1, 45},
        {"a full table of 80 grows by 10", 80, 0, 1, 90},
        {"the step stops at 1024", 10000, 0, 1, 11024},
        {"a stored step replaces the rule", 3, 10, 1, 13},
        {"a stored step of 1 grows one at a time", 1, 1, 3, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CAliasTable table;
        // Plain rows skip SetSize and start at capacity 0. The capacity check that follows also
        // shows that SetSize allocates exactly the size asked for, with no spare slots.
        if (row.startSize > 0 || row.startGrowBy != 0)
            table.SetSize(row.startSize, row.startGrowBy);
        EXPECT_EQ(table.GetCapacity(), row.startSize);
        for (int i = 0; i < row.adds; ++i) table.Add(Numbered(i));
        EXPECT_EQ(table.GetSize(), row.startSize + row.adds);
        EXPECT_EQ(table.GetCapacity(), row.capacity);
        // Adding never changes the stored step; a step of 0 means the rule above applies.
        EXPECT_EQ(table.GetGrowBy(), row.startGrowBy);
    }
}

TEST(AliasTableGrowth, MinusOneKeepsTheStoredStep) {
    CAliasTable table;
    table.SetSize(2, 7);
    table.SetSize(3);  // -1: keep 7
    EXPECT_EQ(table.GetGrowBy(), 7);
    // Growing from 2 to 3 with the kept step 7 gives 2 + 7 = 9, not the exact size 3.
    EXPECT_EQ(table.GetCapacity(), 9);
    // An explicit 0 clears the stored step, so growth returns to the rule.
    table.SetSize(3, 0);
    EXPECT_EQ(table.GetGrowBy(), 0);
}

TEST(AliasTableContent, AddAppendsInOrderAndReturnsTheIndex) {
    CAliasTable table;
    for (int i = 0; i < 12; ++i) EXPECT_EQ(table.Add(Numbered(i)), i);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table[i], Numbered(i));
    }
}

TEST(AliasTableContent, AddingAnEntryOfTheTableItselfWhileItGrows) {
    CAliasTable table;
    // Capacity is 1 here, so the next Add must reallocate while its argument still refers to the
    // old storage.
    table.Add(Numbered(0));
    table.Add(table[0]);  // the storage moves during this Add
    // Capacity is now 5, so this Add copies from storage that stays put.
    table.Add(table[1]);
    ASSERT_EQ(table.GetSize(), 3);
    EXPECT_EQ(table[2], Numbered(0));
}

TEST(AliasTableContent, RemoveAtClosesTheGap) {
    struct Row {
        const char* name;
        int index;
        int count;
        std::vector<std::string> left;
    };
    const Row rows[] = {
        {"first", 0, 1, {"/srv/1", "/srv/2", "/srv/3", "/srv/4"}},
        {"middle", 2, 1, {"/srv/0", "/srv/1", "/srv/3", "/srv/4"}},
        {"last", 4, 1, {"/srv/0", "/srv/1", "/srv/2", "/srv/3"}},
        {"two from the middle", 1, 2, {"/srv/0", "/srv/3", "/srv/4"}},
        {"all", 0, 5, {}},
        {"none", 3, 0, {"/srv/0", "/srv/1", "/srv/2", "/srv/3", "/srv/4"}},
        {"past the end is refused", 4, 2, {"/srv/0", "/srv/1", "/srv/2", "/srv/3", "/srv/4"}},
        {"negative index is refused", -1, 1, {"/srv/0", "/srv/1", "/srv/2", "/srv/3", "/srv/4"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CAliasTable table;
        for (int i = 0; i < 5; ++i) table.Add(Numbered(i));
        int capacity = table.GetCapacity();
        // Five adds leave capacity 5 (1, then +4). RemoveAt shifts later entries down without
        // releasing slots, and an index or span out of range leaves the table untouched.
        table.RemoveAt(row.index, row.count);
        EXPECT_EQ(Directories(table), row.left);
        EXPECT_EQ(table.GetCapacity(), capacity);
    }
}

TEST(AliasTableContent, SlotsReusedAfterShrinkingStartEmpty) {
    CAliasTable table;
    for (int i = 0; i < 5; ++i) table.Add(Numbered(i));
    table.RemoveAt(3, 2);
    // Slots 3 and 4 are still allocated after the removal, yet growing into them must yield
    // default entries, not the removed ones.
    table.SetSize(5);
    EXPECT_EQ(table[3], AliasEntry{});
    EXPECT_EQ(table[4], AliasEntry{});
    // Shrinking to 1 and growing back to 3 likewise clears slots 1 and 2, while entry 0 survives.
    table.SetSize(1);
    table.SetSize(3);
    EXPECT_EQ(table[0], Numbered(0));
    EXPECT_EQ(table[1], AliasEntry{});
    EXPECT_EQ(table[2], AliasEntry{});
}

TEST(AliasTableContent, SizeZeroFreesTheStorage) {
    CAliasTable table;
    for (int i = 0; i < 3; ++i) table.Add(Numbered(i));
    table.SetSize(0);
    EXPECT_EQ(table.GetSize(), 0);
    EXPECT_EQ(table.GetCapacity(), 0);
    // With the storage freed, the next Add follows the empty-table rule and allocates one slot.
    table.Add(Numbered(9));
    EXPECT_EQ(table.GetCapacity(), 1);
}

TEST(AliasTableContent, ACopyIsIndependentAndGrowsLikeTheOriginal) {
    CAliasTable original;
    for (int i = 0; i < 5; ++i) original.Add(Numbered(i));
    // The copy matches the original's capacity, not only its size; edits and removals on the copy
    // must not reach the original.
    CAliasTable copy = original;
    EXPECT_EQ(copy.GetCapacity(), original.GetCapacity());
    copy[0].SetDirectory(u"/elsewhere");
    copy.RemoveAt(4);
    EXPECT_EQ(original[0], Numbered(0));
    EXPECT_EQ(original.GetSize(), 5);
    // The original is full at 5, so this add grows it by the minimum step to 9, whatever was done
    // to the copy.
    original.Add(Numbered(5));
    EXPECT_EQ(original.GetCapacity(), 9);
}

}  // namespace
}  // namespace orvane
