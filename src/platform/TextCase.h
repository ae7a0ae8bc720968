#pragma once
// Letter case as the server compares names: aliases, extensions. ASCII and Latin-1 letters
// fold; other characters compare exactly.

#include <string>
#include <string_view>

namespace orvane {

inline char16_t FoldCase(char16_t c) {
    bool upper = (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
    return upper ? static_cast<char16_t>(c + 0x20) : c;
}

inline bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    }
    return true;
}

inline std::u16string FoldedCopy(std::u16string_view text) {
    std::u16string folded(text);
    for (char16_t& c : folded) c = FoldCase(c);
    return folded;
}

}  // namespace orvane
