#pragma once
// QR codes as a phone's camera would see them: a terminal's half-block drawing turned back
// into a picture, and zbarimg (zbar-tools) reading a picture.

#include <string>
#include <string_view>
#include <vector>

namespace orvane::test {

// A terminal's own colours, before any escape sequence changes them.
enum class TerminalColours { darkOnLight, lightOnDark };

// A binary PGM of what a terminal shows for `text`: each character cell one module wide and
// two high (a half block's drawn half in the foreground colour), `scale` pixels per module,
// on a margin of the terminal's background. Understands spaces, the half and full blocks,
// "\n" and the colour escapes ESC[...m with 0, 30, 37, 40, 47, 90, 97, 100, 107. Empty when
// `text` holds anything else.
std::string TerminalPicture(std::string_view text, TerminalColours defaults, int scale = 4);

// A binary PGM of a square of modules, true = dark, `scale` pixels per module, with no
// border of its own.
std::string ModulePicture(const std::vector<std::vector<bool>>& darkRows, int scale = 4);

// The texts zbarimg reads in `picture` (a PGM, or any format it reads), one per code found;
// empty when it finds none or zbarimg cannot run.
std::vector<std::string> ReadQrCodes(const std::string& picture);

}  // namespace orvane::test
