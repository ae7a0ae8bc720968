/*
 * Converts text between UTF-16 strings, a one-byte-per-character form in which each byte is the
 * code point 0 to 255, and UTF-8. Going to single bytes, characters above 0xFF become '?'. In the
 * UTF-8 conversions, lone surrogates and malformed byte sequences become U+FFFD. Utf8ToWide and
 * IsStrictUtf8 judge bytes by the same SequenceLength and SecondByteRange rules, so the validator
 * accepts exactly the input that decodes without a replacement. ReadAsUtf8IfStrict builds on both
 * to reread byte-valued text as UTF-8. Every function is pure and shares no state.
 */
#include "platform/CodePage.h"

#include <algorithm>
#include <cstdint>

namespace orvane {

namespace {

// One byte per character, for text whose characters all fit in one.
std::string Narrow(std::u16string_view text) {
    std::string bytes(text.size(), '\0');
    std::transform(text.begin(), text.end(), bytes.begin(),
                   [](char16_t c) { return static_cast<char>(c); });
    return bytes;
}

bool IsLatin1(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x100; });
}

bool IsHighSurrogate(char32_t c) {
    return c >= 0xD800 && c < 0xDC00;
}
bool IsLowSurrogate(char32_t c) {
    return c >= 0xDC00 && c < 0xE000;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // Only code points up to 0x10FFFF reach here, so the lead byte is at most 0xF4.
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // Worked example: U+1F600 leaves 0xF600, giving the high unit 0xD800|0x3D = 0xD83D and the
        // low unit 0xDC00|0x200 = 0xDE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (c >> 10));
        out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
}

constexpr char32_t kReplacement = 0xFFFD;

// Bytes in a sequence led by `lead`; 0 for a byte that cannot lead one.
size_t SequenceLength(unsigned char lead) {
    // 0xC0 and 0xC1 are excluded because they could only start overlong two-byte forms, and 0xF5
    // and up would exceed U+10FFFF.
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead < 0xE0) return 2;
    if (lead >= 0xE0 && lead < 0xF0) return 3;
    if (lead >= 0xF0 && lead < 0xF5) return 4;
    return 0;
}

struct ByteRange {
    unsigned char low, high;
};

// The second byte rules out overlong forms, surrogates and anything past U+10FFFF.
ByteRange SecondByteRange(unsigned char lead) {
    // E0 needs at least A0 (shorter forms are overlong), ED at most 9F (higher would encode
    // D800-DFFF), F0 at least 90, and F4 at most 8F (keeping below 0x110000).
    switch (lead) {
        case 0xE0:
            return {0xA0, 0xBF};
        case 0xED:
            return {0x80, 0x9F};
        case 0xF0:
            return {0x90, 0xBF};
        case 0xF4:
            return {0x80, 0x8F};
        default:
            return {0x80, 0xBF};
    }
}

}  // namespace

std::string WideToAnsi(std::u16string_view text) {
    if (IsLatin1(text)) return Narrow(text);
    // Each unit or surrogate pair yields one byte, so the output never outgrows the input and is
    // trimmed at the end.
    std::string bytes(text.size(), '\0');
    size_t out = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c < 0x100) {
            bytes[out++] = static_cast<char>(c);
            continue;
        }
        // A surrogate pair is one character, so it becomes one '?'.
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) ++i;
        bytes[out++] = '?';
    }
    bytes.resize(out);
    return bytes;
}

bool IsAscii(std::u16string_view text) {
    // Without an early exit the loop is vectorised; the text is short and nearly always ASCII.
    char16_t bits = 0;
    // ORs all units together so that one test on the result covers every unit.
    for (char16_t c : text) bits |= c;
    return IsAscii(bits);
}

bool NarrowIfAscii(std::u16string_view text, char* bytes) {
    if (!IsAscii(text)) return false;
    std::transform(text.begin(), text.end(), bytes,
                   [](char16_t c) { return static_cast<char>(c); });
    return true;
}

std::u16string AnsiToWide(std::string_view bytes) {
    std::u16string text(bytes.size(), u'\0');
    std::transform(bytes.begin(), bytes.end(), text.begin(),
                   [](char byte) { return static_cast<unsigned char>(byte); });
    return text;
}

std::string WideToUtf8(std::u16string_view text) {
    if (IsAscii(text)) return Narrow(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // Worked example: D83D DE00 gives (0x3D << 10) + 0x200 + 0x10000 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            c = kReplacement;  // a lone surrogate has no UTF-8 form
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::u16string Utf8ToWide(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char lead = static_cast<unsigned char>(bytes[i]);
        size_t length = SequenceLength(lead);
        if (length <= 1) {
            out += length == 1 ? static_cast<char16_t>(lead) : static_cast<char16_t>(kReplacement);
            ++i;
            continue;
        }
        // 0x7F >> length keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
        // for four.
        char32_t c = lead & (0x7F >> length);
        size_t taken = 1;
        while (taken < length && i + taken < bytes.size()) {
            unsigned char next = static_cast<unsigned char>(bytes[i + taken]);
            // Only the second byte has a lead-specific range; later continuation bytes are always
            // 0x80 to 0xBF.
            ByteRange range = taken == 1 ? SecondByteRange(lead) : ByteRange{0x80, 0xBF};
            if (next < range.low || next > range.high) break;
            c = (c << 6) | (next & 0x3F);
            ++taken;
        }
        // A broken sequence costs one U+FFFD for its valid start, and the byte that broke it
        // is read afresh, so a truncated character never swallows the text after it.
        if (taken == length) {
            AppendUtf16(out, c);
        } else {
            out += static_cast<char16_t>(kReplacement);
        }
        // taken is at least 1, so the loop always advances even on a broken sequence.
        i += taken;
    }
    return out;
}

bool IsStrictUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        unsigned char lead = static_cast<unsigned char>(bytes[i]);
        size_t length = SequenceLength(lead);
        // A sequence cut off by the end of the input fails here, whereas Utf8ToWide would replace
        // it with U+FFFD.
        if (length == 0 || i + length > bytes.size()) return false;
        for (size_t taken = 1; taken < length; ++taken) {
            unsigned char next = static_cast<unsigned char>(bytes[i + taken]);
            ByteRange range = taken == 1 ? SecondByteRange(lead) : ByteRange{0x80, 0xBF};
            if (next < range.low || next > range.high) return false;
        }
        i += length;
    }
    return true;
}

std::u16string ReadAsUtf8IfStrict(std::u16string_view byteText) {
    // Pure ASCII reads the same either way, and any unit above 0xFF means the text is not
    // byte-valued, so both are returned unchanged. Past this point WideToAnsi loses nothing.
    if (IsAscii(byteText) || !IsLatin1(byteText)) return std::u16string(byteText);
    std::string bytes = WideToAnsi(byteText);
    // Worked example: units 00C3 00A9 are the bytes C3 A9, which are strict UTF-8 and come back as
    // the single unit 00E9.
    return IsStrictUtf8(bytes) ? Utf8ToWide(bytes) : std::u16string(byteText);
}

}  // namespace orvane
