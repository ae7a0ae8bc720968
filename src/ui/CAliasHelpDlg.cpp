/*
 * Shows the two fixed alias notes as word-wrapped plain-text labels above a lone OK button, in a
 * dialog held at its layout's size.
 */
#include "ui/CAliasHelpDlg.h"

#include <QLabel>
#include <QVBoxLayout>

namespace orvane {

// Defined outside the anonymous namespace, since the header declares both texts extern.
const char16_t kAliasNoteText[] =
    u"Note : \r\n\"Alias\" is an alias for the local directory \"Local Directory\". E.g. "
    u"setting \"Alias\" to '/~user' and \"Local Directory\" to '\\www\\user' means that all "
    u"request for http://ip/~user/[something], will be mapped to local directory "
    u"\\www\\user\\[something].";
const char16_t kAliasSlashNoteText[] = u"Also note the use of \"/\" in the \"Alias\" field.";

namespace {

QLabel* NoteLabel(const char16_t* text, const char* name, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf16(text), parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    // Plain text with word wrap, so the quotes, slashes and brackets in the notes are shown
    // exactly as written.
    label->setWordWrap(true);
    // A wrapped label has no natural width; without one the dialog comes out too narrow.
    label->setMinimumWidth(340);
    return label;
}

}  // namespace

CAliasHelpDlg::CAliasHelpDlg(QWidget* parent) : CDialog(parent) {
    setWindowTitle(QStringLiteral("Help"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(NoteLabel(kAliasNoteText, "noteText", this));
    layout->addSpacing(8);
    layout->addWidget(NoteLabel(kAliasSlashNoteText, "slashNoteText", this));
    layout->addStretch();
    AddButtonBox(*layout, false);
    // With a fixed size, the dialog takes the height the notes need at their 340-pixel minimum
    // width and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace orvane
