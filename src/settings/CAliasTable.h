#pragma once
// The growable table of aliases, in insertion order. Its growth rule is part of the design:
// with growBy 0 the step is count/8 clamped to 4..1024.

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

    // implementation's private storage
};

}  // namespace orvane
