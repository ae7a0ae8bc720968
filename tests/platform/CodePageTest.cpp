/*
 * Checks the text conversions declared in platform/CodePage.h, each test driven by a table of
 * named rows whose name goes into SCOPED_TRACE so a failing row identifies itself. WideToAnsi and
 * AnsiToWide map UTF-16 units in the Latin-1 range to single bytes one to one, WideToUtf8 and
 * Utf8ToWide encode and decode with U+FFFD standing in for broken pieces, and IsStrictUtf8 accepts
 * only shortest forms of scalar values. One test moves a single unusual character through every
 * position of a long plain string, so a conversion that skips ahead over plain text must still
 * catch it. Another round-trips every non-surrogate UTF-16 unit and three surrogate pairs through
 * UTF-8.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/CodePage.h"

namespace orvane {
namespace {

using namespace std::string_literals;

// One row of the WideToAnsi table; text and bytes are full strings, so the s-suffixed literals
// keep their embedded NULs rather than stopping at them.
struct WideToAnsiRow {
    const char* name;
    std::u16string text;
    std::string bytes;
};

// Each unit from U+0000 to U+00FF becomes the byte of the same value, and anything else becomes
// one '?', a surrogate pair counted as a single character. The U+0141 and U+0241 row checks that a
// character is not cut down to its low byte, which would give two ASCII 'A's.
TEST(CodePage, WideToAnsiMapsLatin1OneToOneAndTheRestToQuestionMarks) {
    const WideToAnsiRow rows[] = {
        {"ascii", u"GET / HTTP/1.0", "GET / HTTP/1.0"},
        {"empty", u"", ""},
        {"embedded nul kept", u"a\0b"s, "a\0b"s},
        {"upper half of latin-1", u"\u00E9\u00FF\u0080", "\xE9\xFF\x80"},
        {"first character past latin-1", u"\u0100", "?"},
        {"character whose low byte is ascii", u"\u0141\u0241", "??"},
        {"euro sign", u"5\u20AC", "5?"},
        {"surrogate pair is one character", u"a\U0001F600b", "a?b"},
        {"lone high surrogate",
         u"a\xD83D"
         "b"s,
         "a?b"},
        {"lone low surrogate",
         u"a\xDE00"
         "b"s,
         "a?b"},
        {"high surrogate at the end", u"a\xD83D"s, "a?"},
        {"low before high is two characters", u"\xDE00\xD83D"s, "??"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WideToAnsi(row.text), row.bytes);
    }
}

// All 256 byte values in order, so byte b must become the unit b and back; for b from 128 to 255
// the cast to char gives a negative value wherever char is signed.
TEST(CodePage, AnsiToWideAndBackCoverEveryByte) {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    std::u16string text = AnsiToWide(bytes);
    // Stops the test before text[b] is read past the end if the length is wrong.
    ASSERT_EQ(text.size(), 256u);
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        // Bytes above 0x7F must not come out sign-extended.
        EXPECT_EQ(static_cast<int>(text[b]), b);
    }
    // Converting back must restore all 256 bytes, so the two directions are exact inverses over
    // the whole byte range.
    EXPECT_EQ(WideToAnsi(text), bytes);
}

struct Utf8Row {
    const char* name;
    std::u16string text;
    std::string bytes;
};

// Rows sit on the edges of each UTF-8 length: U+0080 and U+07FF for two bytes, U+0800 and U+FFFF
// for three, U+1F600 and U+10FFFF for four. Each unpaired surrogate, and each half of a
// low-before-high pair, becomes the three-byte U+FFFD on its own.
TEST(CodePage, WideToUtf8EncodesEachLengthAndReplacesLoneSurrogates) {
    const Utf8Row rows[] = {
        {"ascii", u"index.html", "index.html"},
        {"nul", u"\0"s, "\0"s},
        {"two bytes, lowest", u"\u0080", "\xC2\x80"},
        {"two bytes", u"\u00E9", "\xC3\xA9"},
        {"two bytes, highest", u"\u07FF", "\xDF\xBF"},
        {"three bytes, lowest", u"\u0800", "\xE0\xA0\x80"},
        {"three bytes", u"\u20AC", "\xE2\x82\xAC"},
        {"three bytes, highest", u"\uFFFF", "\xEF\xBF\xBF"},
        {"surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"highest code point", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {"lone high surrogate",
         u"a\xD83D"
         "b"s,
         "a\xEF\xBF\xBD"
         "b"},
        {"lone low surrogate", u"\xDE00"s, "\xEF\xBF\xBD"},
        {"high surrogate at the end", u"\xD83D"s, "\xEF\xBF\xBD"},
        {"low before high", u"\xDE00\xD83D"s, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WideToUtf8(row.text), row.bytes);
    }
}

// Well-formed input only; the U+D7FF and U+E000 rows sit on either side of the surrogate range,
// which a three-byte sequence may not encode.
TEST(CodePage, Utf8ToWideDecodesWellFormedText) {
    const Utf8Row rows[] = {
        {"ascii", u"index.html", "index.html"},
        {"two bytes", u"caf\u00E9", "caf\xC3\xA9"},
        {"three bytes, lowest", u"\u0800", "\xE0\xA0\x80"},
        {"last before surrogates", u"\uD7FF", "\xED\x9F\xBF"},
        {"first after surrogates", u"\uE000", "\xEE\x80\x80"},
        {"three bytes, highest", u"\uFFFF", "\xEF\xBF\xBF"},
        {"four bytes, lowest", u"\U00010000", "\xF0\x90\x80\x80"},
        {"four bytes", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"highest code point", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Utf8ToWide(row.bytes), row.text);
    }
}

// A sequence that can never become valid (overlong, an encoded surrogate, above U+10FFFF, or a
// byte that cannot start one) yields one U+FFFD per byte. A valid start cut short by the end or by
// a byte that cannot continue it yields one U+FFFD for the whole start, and the interrupting byte
// is read afresh: E2 C3 A9 gives U+FFFD for E2, then U+00E9 from C3 A9.
TEST(CodePage, Utf8ToWideReplacesEachBrokenPieceWithOneReplacementCharacter) {
    const Utf8Row rows[] = {
        {"lone continuation byte", u"\uFFFD", "\x80"},
        {"byte that never appears", u"a\uFFFDb",
         "a\xFF"
         "b"},
        {"lead byte past U+10FFFF", u"\uFFFD\uFFFD", "\xF5\x80"},
        {"overlong two bytes", u"\uFFFD\uFFFD", "\xC0\x80"},
        {"overlong three bytes", u"\uFFFD\uFFFD\uFFFD", "\xE0\x80\x80"},
        {"overlong four bytes", u"\uFFFD\uFFFD\uFFFD\uFFFD", "\xF0\x80\x80\x80"},
        {"encoded surrogate", u"\uFFFD\uFFFD\uFFFD", "\xED\xA0\x80"},
        {"past U+10FFFF", u"\uFFFD\uFFFD\uFFFD\uFFFD", "\xF4\x90\x80\x80"},
        {"truncated two bytes at the end", u"\uFFFD", "\xC3"},
        {"truncated three bytes at the end", u"\uFFFD", "\xE2\x82"},
        {"truncated four bytes at the end", u"x\uFFFD", "x\xF0\x9F\x98"},
        {"truncated sequence keeps the ascii after it", u"\uFFFDA",
         "\xE2\x82"
         "A"},
        {"bad continuation keeps the ascii", u"\uFFFD(", "\xC3("},
        {"truncated then a whole character", u"\uFFFD\u00E9", "\xE2\xC3\xA9"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Utf8ToWide(row.bytes), row.text);
    }
}

// Long plain text with one other character at every position in turn: each conversion must
// notice that character wherever it falls, at either end of the text or anywhere a conversion
// may look at the text a piece at a time, a surrogate pair's halves on either side included.
TEST(CodePage, OneStrayCharacterConvertsTheSameAtEveryPosition) {
    // Each row names one stray character and what every conversion must make of it; ascii says
    // whether NarrowIfAscii must accept a text that holds it.
    const struct {
        const char* name;
        std::u16string stray;
        std::string ansi;
        std::string utf8;
        std::u16string readAsUtf8;  // what ReadAsUtf8IfStrict makes of the stray
        bool ascii;
    } rows[] = {
        {"latin-1 letter", u"\u00E9", "\xE9", "\xC3\xA9", u"\u00E9", false},
        {"utf-8 bytes of a letter", u"\u00C3\u00A9", "\xC3\xA9", "\xC3\x83\xC2\xA9", u"\u00E9",
         false},
        {"past latin-1", u"\u20AC", "?", "\xE2\x82\xAC", u"\u20AC", false},
        {"surrogate pair", u"\U0001F600", "?", "\xF0\x9F\x98\x80", u"\U0001F600", false},
        {"lone high surrogate", u"\xD83D"s, "?", "\xEF\xBF\xBD", u"\xD83D"s, false},
        {"lone low surrogate", u"\xDE00"s, "?", "\xEF\xBF\xBD", u"\xDE00"s, false},
        {"control character", u"\x01"s, "\x01", "\x01", u"\x01"s, true},
        {"delete, the highest ASCII", u"\x7F"s, "\x7F", "\x7F", u"\x7F"s, true},
        {"the lowest past ASCII", u"\x80"s, "\x80", "\xC2\x80", u"\x80"s, false},
    };
    const std::string plain = "GET /abcdefghijklmnopqrstuvwxyz0123456789/index.html HTTP/1.0";
    for (const auto& row : rows) {
        // at runs from 0 to plain.size() inclusive, so the stray also goes before the first and
        // after the last character. With this 61-character request line that is 62 positions per
        // row.
        for (size_t at = 0; at <= plain.size(); ++at) {
            SCOPED_TRACE(testing::Message() << row.name << " at " << at);
            const std::string before = plain.substr(0, at);
            const std::string after = plain.substr(at);
            // Plain ASCII widens one unit per byte, so every expected value is the plain bytes
            // with the row's own result in between.
            const std::u16string text = AnsiToWide(before) + row.stray + AnsiToWide(after);
            EXPECT_EQ(WideToAnsi(text), before + row.ansi + after);
            EXPECT_EQ(WideToUtf8(text), before + row.utf8 + after);
            // The rows expect a text whose units are all bytes forming strict UTF-8 to be decoded,
            // so U+00C3 U+00A9 becomes U+00E9. Anything else comes back unchanged: U+00E9 alone,
            // U+20AC or a lone surrogate.
            EXPECT_EQ(ReadAsUtf8IfStrict(text),
                      AnsiToWide(before) + row.readAsUtf8 + AnsiToWide(after));
            // NarrowIfAscii writes one byte per unit into this buffer; its contents are only
            // checked when the row expects the text to be accepted.
            std::string narrow(text.size(), '\0');
            EXPECT_EQ(NarrowIfAscii(text, narrow.data()), row.ascii);
            if (row.ascii) {
                EXPECT_EQ(narrow, before + row.ansi + after);
            }
        }
    }
}

TEST(CodePage, Utf8RoundTripKeepsEveryCharacter) {
    std::u16string text;
    // Starts at 1, leaving out NUL, and skips 0xD800 to 0xDFFF, since each of those units alone is
    // a lone surrogate that WideToUtf8 replaces and that could not round-trip.
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c < 0xE000) continue;
        text += static_cast<char16_t>(c);
    }
    for (char32_t c : {0x10000u, 0x1F600u, 0x10FFFFu}) {
        // Splits a code point above U+FFFF into a pair. For 0x1F600, c becomes 0xF600, the high
        // unit is 0xD800 | 0x3D = 0xD83D and the low unit is 0xDC00 | 0x200 = 0xDE00, the pair
        // used in the tables above.
        c -= 0x10000;
        text += static_cast<char16_t>(0xD800 | (c >> 10));
        text += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
    EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// Shortest forms of scalar values only: overlong forms, an encoded surrogate, values above
// U+10FFFF, a lone continuation byte, a sequence cut off at the end and a bare Latin-1 byte are
// all rejected.
TEST(IsStrictUtf8, AcceptsOnlyShortestFormsOfScalarValues) {
    struct Row {
        const char* name;
        std::string_view bytes;
        bool valid;
    };
    const Row rows[] = {
        {"ASCII", "plain", true},
        {"two bytes", "caf\xC3\xA9", true},
        {"four bytes", "\xF0\x9F\x98\x80", true},
        {"overlong dot", "\xC0\xAE", false},
        {"overlong three-byte", "\xE0\x80\xAE", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"lone continuation", "\x80", false},
        {"truncated", "caf\xC3", false},
        {"Latin-1 byte", "\xE9", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IsStrictUtf8(row.bytes), row.valid);
    }
}

}  // namespace
}  // namespace orvane
