#pragma once
// The growable table of aliases, in insertion order. Its growth rule is part of the design:
// with growBy 0 the step is count/8 clamped to 4..1024.

#include <vector>

#include "settings/AliasEntry.h"

namespace orvane {

class CAliasTable {
  public:
    int GetSize() const;
    int GetCapacity() const;
    int GetGrowBy() const;

    AliasEntry& operator[](int index);
    const AliasEntry& operator[](int index) const;

    int Add(const AliasEntry& entry);  // returns the new entry's index
    void RemoveAt(int index, int count = 1);
    void SetSize(int newSize, int growBy = -1);

  private:
    void Grow(int newSize);

    // Every place is a constructed entry; those at entryCount and beyond are kept empty. Copies
    // keep the capacity, so a published copy grows exactly as the original would.
    std::vector<AliasEntry> entries;
    int entryCount = 0;
    int growthStep = 0;  // 0: the step follows the count
};

}  // namespace orvane
