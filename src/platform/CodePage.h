#pragma once
// Conversions between the program's UTF-16 text and the bytes of the outside world.
// The wire's 8-bit code page is ISO-8859-1: it maps U+0000..U+00FF one to one, and any
// character it cannot hold goes out as '?'.

#include <string>
#include <string_view>

namespace orvane {

std::string WideToAnsi(std::u16string_view text);
std::u16string AnsiToWide(std::string_view bytes);

// Writes each character's low byte to `bytes`, which has room for text.size(), and tells
// whether every character was ASCII, so that those bytes are the text itself: one pass for
// the usual line, in a loop the compiler widens. Otherwise the bytes are to be discarded.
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
