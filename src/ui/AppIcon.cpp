/*
 * Loads PNG pictures embedded in the executable by name, and builds the window icon from one
 * pixmap for each size in kIconSizes.
 */
#include "ui/AppIcon.h"

#include <span>
#include <string_view>

namespace orvane {
namespace icons {
std::span<const unsigned char> FindEmbedded(std::string_view name);
}

namespace {

constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The name is looked up as UTF-8; when the bytes found do not decode as PNG, the pixmap returned
// stays null.
QPixmap EmbeddedPixmap(const QString& name) {
    const std::string utf8 = name.toStdString();
    const auto bytes = icons::FindEmbedded(utf8);
    QPixmap pixmap;
    pixmap.loadFromData(bytes.data(), static_cast<uint>(bytes.size()), "PNG");
    return pixmap;
}

}  // namespace

QIcon AppIcon() {
    QIcon icon;
    for (int size : kIconSizes) icon.addPixmap(AppIconPixmap(size));
    return icon;
}

QPixmap AppIconPixmap(int size) {
    // The size is part of the file name, so 48 asks for orvane-48.png.
    return EmbeddedPixmap(QStringLiteral("orvane-%1.png").arg(size));
}

QPixmap AboutPicture() {
    return EmbeddedPixmap(QStringLiteral("about.png"));
}

}  // namespace orvane
