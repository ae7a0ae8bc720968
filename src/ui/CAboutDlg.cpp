/*
 * Builds the About dialog as one column of fixed size. The column holds the 48-pixel icon beside
 * the enlarged bold name, the version and description, two credit lines, the settings path when
 * one is given, and the About picture. The dialog closes with an OK button that has no Cancel
 * beside it.
 */
#include "ui/CAboutDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/AppIcon.h"

namespace orvane {
namespace {

QLabel* PictureLabel(const QPixmap& pixmap, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(pixmap);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* TextLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Plain text, so a settings path or any other text holding markup characters is shown as
    // typed.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent, const QString& settingsPath) : CDialog(parent) {
    setWindowTitle(QStringLiteral("About Orvane"));

    auto* name = TextLabel(QStringLiteral("Orvane"), this);
    name->setObjectName(QStringLiteral("productName"));
    QFont nameFont = name->font();
    // The name is drawn at 1.6 times the label's own point size, and in bold.
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.6);
    nameFont.setBold(true);
    name->setFont(nameFont);
    auto* title = new QHBoxLayout;
    title->addStretch();
    title->addWidget(PictureLabel(AppIconPixmap(48), this));
    title->addSpacing(8);
    title->addWidget(name);
    title->addStretch();

    auto* version = TextLabel(QStringLiteral("Version " ORVANE_VERSION), this);
    version->setObjectName(QStringLiteral("versionText"));

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    layout->addLayout(title);
    layout->addSpacing(10);
    layout->addWidget(version);
    layout->addWidget(TextLabel(QStringLiteral("A small static-file web server"), this));
    layout->addSpacing(10);
    layout->addWidget(TextLabel(QStringLiteral("Made by the Orvane developers"), this));
    layout->addWidget(TextLabel(QStringLiteral("Free to use, share and change"), this));
    if (!settingsPath.isEmpty()) {
        layout->addSpacing(10);
        auto* settings = TextLabel(QStringLiteral("Settings: %1").arg(settingsPath), this);
        settings->setObjectName(QStringLiteral("settingsPath"));
        // The path can be selected with the mouse so it can be copied, but it is not a link.
        settings->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(settings);
    }
    layout->addSpacing(10);
    layout->addWidget(PictureLabel(AboutPicture(), this));
    // Only OK is offered: this dialog has nothing to refuse or cancel.
    AddButtonBox(*layout, false);
    // The dialog is held at its layout's size, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace orvane
