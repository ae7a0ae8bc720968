// The QR code of an address as a phone reads it: libqrencode's modules drawn as a picture,
// and the terminal's half blocks drawn back into one, both read by zbarimg.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sharing/QrCode.h"
#include "support/QrPicture.h"

namespace orvane {
namespace {

using test::TerminalColours;

constexpr int kQuietZone = 4;

const std::string kTexts[] = {
    "http://192.168.1.20:8080/",
    "http://127.0.0.1:80/",
    "http://10.0.0.2:8080/Gr\u00fc\u00dfe/caf\u00e9 menu.html",
    "http://172.16.254.254:65535/" + std::string(300, 'a') + "/",
};

// The code's modules with the quiet zone around them, as a printed code has it.
std::vector<std::vector<bool>> WithQuietZone(const QrCode& code) {
    std::vector<std::vector<bool>> rows;
    for (int y = -kQuietZone; y < code.size + kQuietZone; ++y) {
        std::vector<bool> row;
        for (int x = -kQuietZone; x < code.size + kQuietZone; ++x) row.push_back(code.Dark(x, y));
        rows.push_back(row);
    }
    return rows;
}

TEST(QrCode, TheModulesReadBackAsTheText) {
    for (const std::string& text : kTexts) {
        SCOPED_TRACE(text);
        QrCode code = EncodeQr(text);
        ASSERT_GE(code.size, 21);
        EXPECT_EQ((code.size - 17) % 4, 0) << "a version's side is 17 + 4 * version";
        ASSERT_EQ(code.modules.size(), static_cast<size_t>(code.size * code.size));
        // A finder pattern's dark corner in three corners, none in the fourth.
        EXPECT_TRUE(code.Dark(0, 0));
        EXPECT_TRUE(code.Dark(code.size - 1, 0));
        EXPECT_TRUE(code.Dark(0, code.size - 1));
        EXPECT_EQ(test::ReadQrCodes(test::ModulePicture(WithQuietZone(code))),
                  std::vector<std::string>{text});
    }
}

TEST(QrCode, NothingOrTooMuchGivesNoCode) {
    EXPECT_EQ(EncodeQr("").size, 0);
    // Version 40 at level M holds 2,331 bytes.
    QrCode tooLong = EncodeQr(std::string(2400, 'x'));
    EXPECT_EQ(tooLong.size, 0);
    EXPECT_TRUE(tooLong.modules.empty());
    EXPECT_EQ(QrHalfBlocks(tooLong), "");
    EXPECT_FALSE(QrCode{}.Dark(0, 0));
}

TEST(QrCode, OutsideTheSymbolIsLight) {
    QrCode code = EncodeQr("http://192.168.1.20:8080/");
    ASSERT_GT(code.size, 0);
    for (int edge = 0; edge < code.size; ++edge) {
        SCOPED_TRACE(edge);
        EXPECT_FALSE(code.Dark(-1, edge));
        EXPECT_FALSE(code.Dark(code.size, edge));
        EXPECT_FALSE(code.Dark(edge, -1));
        EXPECT_FALSE(code.Dark(edge, code.size));
    }
}

TEST(QrHalfBlocks, ReadsBackOnALightAndOnADarkTerminal) {
    for (const std::string& text : kTexts) {
        std::string drawn = QrHalfBlocks(EncodeQr(text));
        for (TerminalColours terminal :
             {TerminalColours::darkOnLight, TerminalColours::lightOnDark}) {
            SCOPED_TRACE(text + (terminal == TerminalColours::darkOnLight ? " on a light terminal"
                                                                          : " on a dark terminal"));
            std::string picture = test::TerminalPicture(drawn, terminal);
            ASSERT_FALSE(picture.empty()) << "not only half blocks and colours:\n" << drawn;
            EXPECT_EQ(test::ReadQrCodes(picture), std::vector<std::string>{text});
        }
    }
}

// Cells of one drawn line, without its colour escapes.
std::vector<std::string> Cells(std::string line) {
    std::vector<std::string> cells;
    for (size_t at = 0; at < line.size();) {
        if (line.compare(at, 2, "\x1b[") == 0) {
            at = line.find('m', at) + 1;
        } else {
            size_t length = line[at] == ' ' ? 1 : 3;
            cells.push_back(line.substr(at, length));
            at += length;
        }
    }
    return cells;
}

TEST(QrHalfBlocks, TwoModuleRowsPerLineInsideAQuietZoneOfFour) {
    QrCode code = EncodeQr("http://192.168.1.20:8080/");
    ASSERT_GT(code.size, 0);
    const int side = code.size + 2 * kQuietZone;
    std::string drawn = QrHalfBlocks(code);
    ASSERT_TRUE(drawn.ends_with("\n"));
    std::vector<std::vector<std::string>> lines;
    for (size_t start = 0; start < drawn.size();) {
        size_t end = drawn.find('\n', start);
        lines.push_back(Cells(drawn.substr(start, end - start)));
        start = end + 1;
    }
    ASSERT_EQ(static_cast<int>(lines.size()), (side + 1) / 2);
    for (size_t y = 0; y < lines.size(); ++y) {
        SCOPED_TRACE("line " + std::to_string(y));
        ASSERT_EQ(static_cast<int>(lines[y].size()), side);
        for (int x = 0; x < side; ++x) {
            int moduleX = x - kQuietZone;
            int moduleY = static_cast<int>(2 * y) - kQuietZone;
            bool top = code.Dark(moduleX, moduleY);
            bool bottom = code.Dark(moduleX, moduleY + 1);
            const char* expected = top ? (bottom ? "\u2588" : "\u2580") : (bottom ? "\u2584" : " ");
            ASSERT_EQ(lines[y][x], expected) << "column " << x;
        }
    }
    // The first two lines and the outer four columns are the quiet zone: all blank.
    for (int x = 0; x < side; ++x) EXPECT_EQ(lines[0][x] + lines[1][x], "  ");
    for (const auto& line : lines) {
        for (int x = 0; x < kQuietZone; ++x) {
            EXPECT_EQ(line[x], " ");
            EXPECT_EQ(line[side - 1 - x], " ");
        }
    }
}

}  // namespace
}  // namespace orvane
