#pragma once
// A QR code on screen: every module a whole number of pixels, dark on white whatever the
// desktop's colours, inside the four-module quiet zone that readers need.

#include <QImage>
#include <QWidget>

#include "sharing/QrCode.h"

namespace orvane {

// The code as an image of (size + 8) × moduleSize pixels a side, quiet zone included.
QImage QrImage(const QrCode& code, int moduleSize);

class QrCodeView : public QWidget {
    Q_OBJECT

  public:
    explicit QrCodeView(QrCode code, QWidget* parent = nullptr);

    const QrCode& Code() const { return code; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int SideInModules() const;

    QrCode code;
};

}  // namespace orvane
