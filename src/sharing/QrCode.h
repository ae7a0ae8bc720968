#pragma once
// A QR code of a short text (an address for a phone), and its drawing for a terminal.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

struct QrCode {
    int size = 0;                  // modules per side, without the quiet zone; 0: no code
    std::vector<uint8_t> modules;  // size * size, row-major, 1 = dark
    bool Dark(int x, int y) const;
};

// Byte mode (UTF-8), error correction level M, the smallest version that holds `text`.
QrCode EncodeQr(std::string_view text);  // size 0 when it cannot be encoded

// UTF-8 lines for a terminal, "\n"-ended, with a 4-module quiet zone, dark on light: each
// character holds two module rows as Unicode half blocks. Every line sets black on white
// itself and resets at its end, so the code reads the same on a dark terminal as on a light
// one (a scanner expects dark modules on a light ground).
std::string QrHalfBlocks(const QrCode& code);

}  // namespace orvane
