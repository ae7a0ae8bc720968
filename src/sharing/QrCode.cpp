#include "sharing/QrCode.h"

#include <qrencode.h>

#include <algorithm>

namespace orvane {

namespace {

constexpr int kQuietZone = 4;

// The terminal's own colours may be light on dark; these force black on white per line.
constexpr std::string_view kBlackOnWhite = "\x1b[30;47m";
constexpr std::string_view kResetColours = "\x1b[0m";

// Indexed by (top dark) * 2 + (bottom dark): the glyph's drawn part is the dark part.
constexpr std::string_view kHalfBlocks[] = {" ", "\u2584", "\u2580", "\u2588"};

// Byte-mode data with no ECI is read as ISO-8859-1 or guessed (zbar takes UTF-8 for
// Shift JIS); an ECI header says UTF-8 where the text is not plain ASCII.
QRcode* EncodeBytes(std::string_view text) {
    constexpr unsigned kEciUtf8 = 26;
    QRinput* input = QRinput_new2(0, QR_ECLEVEL_M);
    if (input == nullptr) return nullptr;
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    QRcode* encoded = nullptr;
    if ((ascii || QRinput_appendECIheader(input, kEciUtf8) == 0) &&
        QRinput_append(input, QR_MODE_8, static_cast<int>(text.size()),
                       reinterpret_cast<const unsigned char*>(text.data())) == 0) {
        encoded = QRcode_encodeInput(input);
    }
    QRinput_free(input);
    return encoded;
}

}  // namespace

bool QrCode::Dark(int x, int y) const {
    if (x < 0 || y < 0 || x >= size || y >= size) return false;
    return modules[static_cast<size_t>(y) * size + x] != 0;
}

QrCode EncodeQr(std::string_view text) {
    QrCode code;
    if (text.empty()) return code;
    QRcode* encoded = EncodeBytes(text);
    if (encoded == nullptr) return code;
    code.size = encoded->width;
    code.modules.resize(static_cast<size_t>(code.size) * code.size);
    for (size_t i = 0; i < code.modules.size(); ++i) {
        code.modules[i] = encoded->data[i] & 1;  // the other bits say what the module is for
    }
    QRcode_free(encoded);
    return code;
}

std::string QrHalfBlocks(const QrCode& code) {
    std::string text;
    if (code.size == 0) return text;
    const int first = -kQuietZone;
    const int end = code.size + kQuietZone;
    for (int y = first; y < end; y += 2) {
        text += kBlackOnWhite;
        for (int x = first; x < end; ++x) {
            text += kHalfBlocks[code.Dark(x, y) * 2 + code.Dark(x, y + 1)];
        }
        text += kResetColours;
        text += '\n';
    }
    return text;
}

}  // namespace orvane
