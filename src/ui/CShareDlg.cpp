/*
 * Builds the Share dialog from a list of addresses and a port. It turns them into URLs, picks one
 * to encode as a QR code, and lists every URL with its own Copy button. A line on how far the
 * addresses reach closes the dialog. With port 0 no URLs are made, so the dialog shows only a note
 * and the reach line.
 */
#include "ui/CShareDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/LocalAddresses.h"
#include "sharing/NetworkReach.h"
#include "sharing/QrCode.h"
#include "ui/QrCodeView.h"

namespace orvane {
namespace {

std::string FirstLanUrl(const std::vector<std::string>& addresses,
                        const std::vector<std::string>& urls) {
    for (size_t i = 0; i < urls.size(); ++i) {
        if (addresses[i].rfind("127.", 0) != 0) return urls[i];
    }
    return urls.empty() ? std::string() : urls.front();
}

QLabel* WrappedLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    return label;
}

}  // namespace

CShareDlg::CShareDlg(std::vector<std::string> addresses, uint16_t port, bool running,
                     QWidget* parent)
    : CDialog(parent) {
    setWindowTitle(QStringLiteral("Share"));
    // Port 0 leaves urls empty, so sharedUrl is empty too and only the note is shown.
    if (port != 0) urls = ServerUrls(addresses, port);
    sharedUrl = FirstLanUrl(addresses, urls);

    auto* layout = new QVBoxLayout(this);
    // This is also the case when a port is known but there are no addresses at all.
    if (sharedUrl.empty()) {
        layout->addWidget(WrappedLabel(
            QStringLiteral("The port is chosen when the server starts: start it with File "
                           "\u2192 Start Server, then share again."),
            "shareNote", this));
    } else {
        const QString shared = QString::fromStdString(sharedUrl);
        layout->addWidget(
            WrappedLabel(QStringLiteral("Scan with a phone's camera to open %1").arg(shared),
                         "shareNote", this));
        // A known port with a stopped server still gets a code, plus a warning to start the server
        // first.
        if (!running) {
            layout->addWidget(WrappedLabel(
                QStringLiteral("The server is stopped: start it with File \u2192 Start Server "
                               "before scanning."),
                "stoppedNote", this));
        }
        qrView = new QrCodeView(EncodeQr(sharedUrl), this);
        qrView->setObjectName(QStringLiteral("qrView"));
        layout->addWidget(qrView, 1, Qt::AlignHCenter);
    }

    auto* list = new QGridLayout;
    for (size_t i = 0; i < urls.size(); ++i) {
        const QString url = QString::fromStdString(urls[i]);
        auto* field = new QLineEdit(url, this);
        // Rows are named url0, copyButton0 and so on, so each row can be found by its index.
        field->setObjectName(QStringLiteral("url%1").arg(i));
        field->setReadOnly(true);
        auto* copy = new QPushButton(QStringLiteral("Copy"), this);
        copy->setObjectName(QStringLiteral("copyButton%1").arg(i));
        copy->setAutoDefault(false);
        connect(copy, &QPushButton::clicked, this,
                [url] { QGuiApplication::clipboard()->setText(url); });
        list->addWidget(field, static_cast<int>(i), 0);
        list->addWidget(copy, static_cast<int>(i), 1);
    }
    layout->addLayout(list);

    reachLabel = WrappedLabel(QString::fromStdString(ReachLine(ClassifyReach(addresses))),
                              "reachLine", this);
    layout->addWidget(reachLabel);
    AddButtonBox(*layout, false);
    resize(std::max(420, sizeHint().width()), sizeHint().height());  // a whole address shows
}

}  // namespace orvane
