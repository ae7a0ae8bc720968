#pragma once
// Conversions between the program's UTF-16 text and the bytes of the outside world.
// The wire's 8-bit code page is ISO-8859-1: it maps U+0000..U+00FF one to one, and any
// character it cannot hold goes out as '?'.

#include <string>
#include <string_view>

namespace orvane {

std::string WideToAnsi(std::u16string_view text);
std::u16string AnsiToWide(std::string_view bytes);

// The one ASCII check of the program: ASCII text is its own UTF-8 and its own wire bytes.
constexpr bool IsAscii(char16_t c) {
    return c < 0x80;
}
bool IsAscii(std::u16string_view text);

// When every character is ASCII, writes the text to `bytes`, which has room for text.size(),
// and returns true; otherwise writes nothing and returns false.
bool NarrowIfAscii(std::u16string_view text, char* bytes);

// UTF-8 for the console, file names and the settings tool. Malformed input becomes U+FFFD.
std::string WideToUtf8(std::u16string_view text);
std::u16string Utf8ToWide(std::string_view bytes);
// Strictly valid UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsStrictUtf8(std::string_view bytes);

// `byteText` holds one character per byte, as the wire's code page reads it. When every
// character is a byte and those bytes are strictly valid UTF-8 with a non-ASCII sequence,
// the text is read as UTF-8 instead; otherwise it comes back unchanged.
std::u16string ReadAsUtf8IfStrict(std::u16string_view byteText);

}  // namespace orvane
