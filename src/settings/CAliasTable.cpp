#include "settings/CAliasTable.h"

#include <algorithm>
#include <utility>

namespace orvane {

int CAliasTable::GetSize() const {
    return count_;
}

int CAliasTable::GetCapacity() const {
    return static_cast<int>(slots_.size());
}

int CAliasTable::GetGrowBy() const {
    return growBy_;
}

AliasEntry& CAliasTable::operator[](int index) {
    return slots_[static_cast<size_t>(index)];
}

const AliasEntry& CAliasTable::operator[](int index) const {
    return slots_[static_cast<size_t>(index)];
}

int CAliasTable::Add(const AliasEntry& entry) {
    int index = count_;
    // `entry` may live in this table; copy it before the storage can move.
    AliasEntry copy = entry;
    SetSize(count_ + 1);
    slots_[static_cast<size_t>(index)] = std::move(copy);
    return index;
}

void CAliasTable::RemoveAt(int index, int count) {
    // A range outside the table is a caller's mistake; refuse it rather than corrupt the table.
    if (index < 0 || count < 0 || count > count_ - index) return;
    if (count == 0) return;  // moving entries onto themselves would empty them
    auto first = slots_.begin() + index;
    auto end = slots_.begin() + count_;
    std::move(first + count, end, first);
    std::fill(end - count, end, AliasEntry{});
    count_ -= count;
}

void CAliasTable::SetSize(int newSize, int growBy) {
    if (growBy != -1) growBy_ = growBy;
    newSize = std::max(newSize, 0);
    if (newSize == 0) {
        slots_ = {};
        count_ = 0;
    } else if (slots_.empty()) {
        slots_.resize(static_cast<size_t>(newSize));
        count_ = newSize;
    } else if (newSize <= GetCapacity()) {
        std::fill(slots_.begin() + newSize, slots_.begin() + std::max(count_, newSize),
                  AliasEntry{});
        count_ = newSize;
    } else {
        Grow(newSize);
    }
}

void CAliasTable::Grow(int newSize) {
    int step = growBy_ != 0 ? growBy_ : std::clamp(count_ / 8, 4, 1024);
    int newCapacity = std::max(GetCapacity() + step, newSize);
    std::vector<AliasEntry> grown(static_cast<size_t>(newCapacity));
    std::move(slots_.begin(), slots_.begin() + count_, grown.begin());
    slots_ = std::move(grown);
    count_ = newSize;
}

}  // namespace orvane
