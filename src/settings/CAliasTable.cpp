/*
 * Keeps the aliases in a vector whose size is the capacity, with entryCount marking the used
 * front. SetSize empties places in place when shrinking, and otherwise grows through Grow, which
 * allocates a larger vector and moves the used entries across. Add and RemoveAt are built on
 * these, and RemoveAt shifts the tail down.
 */
#include "settings/CAliasTable.h"

#include <algorithm>
#include <utility>

namespace orvane {

int CAliasTable::GetSize() const {
    return entryCount;
}

int CAliasTable::GetCapacity() const {
    return static_cast<int>(entries.size());
}

int CAliasTable::GetGrowBy() const {
    return growthStep;
}

AliasEntry& CAliasTable::operator[](int index) {
    return entries[static_cast<size_t>(index)];
}

const AliasEntry& CAliasTable::operator[](int index) const {
    return entries[static_cast<size_t>(index)];
}

int CAliasTable::Add(const AliasEntry& entry) {
    int index = entryCount;
    // `entry` may live in this table; copy it before the storage can move.
    AliasEntry copy = entry;
    SetSize(entryCount + 1);
    entries[static_cast<size_t>(index)] = std::move(copy);
    return index;
}

void CAliasTable::RemoveAt(int index, int count) {
    // A range outside the table is a caller's mistake; refuse it rather than corrupt the table.
    if (index < 0 || count < 0 || count > entryCount - index) return;
    if (count == 0) return;  // moving entries onto themselves would empty them
    auto first = entries.begin() + index;
    auto end = entries.begin() + entryCount;
    std::move(first + count, end, first);
    // The places freed at the end are reset, so every place past entryCount stays empty.
    std::fill(end - count, end, AliasEntry{});
    entryCount -= count;
}

void CAliasTable::SetSize(int newSize, int growBy) {
    if (growBy != -1) growthStep = growBy;
    newSize = std::max(newSize, 0);
    if (newSize == 0) {
        // A size of 0 also frees the storage, so the capacity drops to 0.
        entries = {};
        entryCount = 0;
    } else if (entries.empty()) {
        entries.resize(static_cast<size_t>(newSize));
        entryCount = newSize;
    } else if (newSize <= GetCapacity()) {
        // Shrinking empties the places from newSize up to the old count; growing within the
        // capacity resets nothing, since those places are already empty.
        std::fill(entries.begin() + newSize, entries.begin() + std::max(entryCount, newSize),
                  AliasEntry{});
        entryCount = newSize;
    } else {
        Grow(newSize);
    }
}

void CAliasTable::Grow(int newSize) {
    // With a step of 0, e.g. 40 entries give a step of 5 and 8 entries give 1, which is clamped to
    // 4; the new capacity is never below newSize.
    int step = growthStep != 0 ? growthStep : std::clamp(entryCount / 8, 4, 1024);
    int newCapacity = std::max(GetCapacity() + step, newSize);
    std::vector<AliasEntry> grown(static_cast<size_t>(newCapacity));
    std::move(entries.begin(), entries.begin() + entryCount, grown.begin());
    entries = std::move(grown);
    entryCount = newSize;
}

}  // namespace orvane
