#include "ui/QrCodeView.h"

#include <QPainter>
#include <algorithm>

namespace orvane {
namespace {

constexpr int kQuietZone = 4;  // modules on each side, as the QR standard asks
constexpr int kShownModuleSize = 6;

}  // namespace

QImage QrImage(const QrCode& code, int moduleSize) {
    const int side = (code.size + 2 * kQuietZone) * moduleSize;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < code.size; ++y) {
        for (int x = 0; x < code.size; ++x) {
            if (!code.Dark(x, y)) continue;
            const int left = (x + kQuietZone) * moduleSize;
            const int top = (y + kQuietZone) * moduleSize;
            for (int row = top; row < top + moduleSize; ++row) {
                auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(row));
                std::fill(pixels + left, pixels + left + moduleSize, qRgb(0, 0, 0));
            }
        }
    }
    return image;
}

QrCodeView::QrCodeView(QrCode code, QWidget* parent) : QWidget(parent), code(std::move(code)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

int QrCodeView::SideInModules() const {
    return code.size + 2 * kQuietZone;
}

QSize QrCodeView::sizeHint() const {
    const int side = SideInModules() * kShownModuleSize;
    return {side, side};
}

// Four pixels a module at least: what a phone's camera reads from across a desk.
QSize QrCodeView::minimumSizeHint() const {
    const int side = SideInModules() * 4;
    return {side, side};
}

void QrCodeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (code.size == 0) return;
    // Whole pixels per module: a scaled, smoothed code blurs its edges for a camera.
    const int moduleSize = std::max(1, std::min(width(), height()) / SideInModules());
    const QImage image = QrImage(code, moduleSize);
    painter.drawImage(QPoint((width() - image.width()) / 2, (height() - image.height()) / 2),
                      image);
}

}  // namespace orvane
