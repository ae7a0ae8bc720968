/*
 * Turns a terminal's half-block drawing of a QR code back into a grayscale picture and hands
 * pictures to zbarimg for decoding. TerminalPicture first runs ReadCells, which walks the text one
 * escape, newline or character at a time; ApplySgr keeps track of the colours, starting from the
 * terminal's defaults. For each cell ReadCells records which halves are drawn and the colours in
 * force. Each cell then becomes a top pixel and a bottom pixel, every line is padded to the widest
 * inside a margin, and ScaledUp and Pgm produce the binary PGM. ModulePicture builds a PGM
 * straight from modules, and ReadQrCodes writes a picture to a temporary folder and splits
 * zbarimg's output into lines.
 */
#include "support/QrPicture.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace orvane::test {

namespace {

// Gray levels in the PGM: 0 is black and 255 is white.
constexpr char kDark = 0;
constexpr char kLight = static_cast<char>(255);
// Blank cells on every side. Since a cell is two modules high, this margin is two modules wide at
// the sides and four modules at the top and bottom.
constexpr int kMarginCells = 2;

struct Cell {
    bool topDrawn = false;
    bool bottomDrawn = false;
    bool foregroundDark = false;
    bool backgroundDark = false;
};

struct Colours {
    bool foregroundDark;
    bool backgroundDark;
};

// Applies one ESC[...m; false for a parameter this reader does not know.
bool ApplySgr(std::string_view parameters, Colours& colours, Colours defaults) {
    // An empty parameter list, as in ESC[m, is read as a reset, like ESC[0m.
    if (parameters.empty()) parameters = "0";
    while (!parameters.empty()) {
        size_t end = parameters.find(';');
        std::string_view number = parameters.substr(0, end);
        // The last number has no ';' after it, so npos leaves an empty remainder and ends the
        // loop.
        parameters = end == std::string_view::npos ? "" : parameters.substr(end + 1);
        if (number == "0") {
            colours = defaults;
        } else if (number == "30" || number == "90") {
            colours.foregroundDark = true;
        } else if (number == "37" || number == "97") {
            colours.foregroundDark = false;
        } else if (number == "40" || number == "100") {
            colours.backgroundDark = true;
        } else if (number == "47" || number == "107") {
            colours.backgroundDark = false;
        } else {
            return false;
        }
    }
    return true;
}

std::optional<std::vector<std::vector<Cell>>> ReadCells(std::string_view text, Colours defaults) {
    std::vector<std::vector<Cell>> lines(1);
    Colours colours = defaults;
    while (!text.empty()) {
        // The colours are captured before anything is read, so an escape affects only the cells
        // that follow it.
        Cell cell{false, false, colours.foregroundDark, colours.backgroundDark};
        if (text.starts_with("\x1b[")) {
            size_t end = text.find('m');
            // An escape without its closing 'm' fails the whole read.
            if (end == std::string_view::npos) return std::nullopt;
            if (!ApplySgr(text.substr(2, end - 2), colours, defaults)) return std::nullopt;
            text.remove_prefix(end + 1);
            continue;
        }
        if (text.starts_with("\n")) {
            lines.emplace_back();
            text.remove_prefix(1);
            continue;
        }
        if (text.starts_with(" ")) {
            // A space draws neither half, so both of its pixels show the background colour.
            text.remove_prefix(1);
        } else if (text.starts_with("\u2580")) {
            cell.topDrawn = true;
            // Each block character is three bytes in UTF-8.
            text.remove_prefix(3);
        } else if (text.starts_with("\u2584")) {
            cell.bottomDrawn = true;
            text.remove_prefix(3);
        } else if (text.starts_with("\u2588")) {
            cell.topDrawn = cell.bottomDrawn = true;
            text.remove_prefix(3);
        } else {
            return std::nullopt;
        }
        lines.back().push_back(cell);
    }
    // A final newline leaves an empty last line, which is dropped so it adds no rows; empty text
    // yields no lines at all.
    if (lines.back().empty()) lines.pop_back();
    return lines;
}

std::string Pgm(const std::vector<std::string>& rows) {
    // The header gives the magic P5, the width and height in pixels, and a maximum gray of 255;
    // the rows follow as one byte per pixel with no separators.
    std::string picture = "P5\n" + std::to_string(rows.empty() ? 0 : rows[0].size()) + " " +
                          std::to_string(rows.size()) + "\n255\n";
    for (const std::string& row : rows) picture += row;
    return picture;
}

// Repeats each pixel `scale` times across and each row `scale` times down.
std::vector<std::string> ScaledUp(const std::vector<std::string>& rows, int scale) {
    std::vector<std::string> scaled;
    for (const std::string& row : rows) {
        std::string wide;
        // With scale 4, a 25-pixel row becomes 100 bytes, and that row is then pushed 4 times.
        for (char pixel : row) wide.append(static_cast<size_t>(scale), pixel);
        for (int i = 0; i < scale; ++i) scaled.push_back(wide);
    }
    return scaled;
}

}  // namespace

std::string TerminalPicture(std::string_view text, TerminalColours defaults, int scale) {
    // A light-on-dark terminal draws light on dark until an escape says otherwise, and its margin
    // takes the dark background.
    const bool darkTerminal = defaults == TerminalColours::lightOnDark;
    const Colours terminal{!darkTerminal, darkTerminal};
    std::optional<std::vector<std::vector<Cell>>> lines = ReadCells(text, terminal);
    if (!lines) return {};
    size_t width = 0;
    for (const auto& line : *lines) width = std::max(width, line.size());
    const char ground = darkTerminal ? kDark : kLight;
    const size_t pictureWidth = width + 2 * kMarginCells;
    std::vector<std::string> rows(2 * kMarginCells, std::string(pictureWidth, ground));
    for (const auto& line : *lines) {
        std::string top(kMarginCells, ground), bottom(kMarginCells, ground);
        for (const Cell& cell : line) {
            char foreground = cell.foregroundDark ? kDark : kLight;
            char background = cell.backgroundDark ? kDark : kLight;
            // The undrawn half shows the cell's background, which can differ from the margin's
            // ground colour.
            top += cell.topDrawn ? foreground : background;
            bottom += cell.bottomDrawn ? foreground : background;
        }
        // Shorter lines are padded out to the widest with the ground colour.
        top.resize(pictureWidth, ground);
        bottom.resize(pictureWidth, ground);
        rows.push_back(top);
        rows.push_back(bottom);
    }
    rows.insert(rows.end(), 2 * kMarginCells, std::string(pictureWidth, ground));
    return Pgm(ScaledUp(rows, scale));
}

std::string ModulePicture(const std::vector<std::vector<bool>>& darkRows, int scale) {
    std::vector<std::string> rows;
    for (const auto& darkRow : darkRows) {
        std::string row;
        for (bool dark : darkRow) row += dark ? kDark : kLight;
        rows.push_back(row);
    }
    return Pgm(ScaledUp(rows, scale));
}

std::vector<std::string> ReadQrCodes(const std::string& picture) {
    TempDir folder;
    // The picture goes through a file that is removed with the folder when this function returns.
    std::filesystem::path file = folder.Write("code.pgm", picture);
    // --raw: the decoded text alone, each code's on its own line. Standard error is dropped:
    // zbar says there, among other things, that it finds no D-Bus.
    ProgramRun run = RunProgram({"/bin/sh", "-c",
                                 "exec zbarimg --quiet --raw -Sdisable -Sqrcode.enable \"$1\" "
                                 "2>/dev/null",
                                 "zbarimg", file.string()});
    std::vector<std::string> texts;
    // A non-zero exit, whether zbarimg found no code or the shell could not start it, yields the
    // empty list.
    if (run.exitCode != 0) return texts;
    std::string_view output = run.output;
    while (!output.empty()) {
        size_t end = output.find('\n');
        texts.emplace_back(output.substr(0, end));
        // Output that ends in a newline stops on the empty remainder, so no empty text is added; a
        // last line without a newline is still kept.
        if (end == std::string_view::npos) break;
        output.remove_prefix(end + 1);
    }
    return texts;
}

}  // namespace orvane::test
