/*
 * Edits one alias and the local directory it maps onto. The constructor builds the controls,
 * UpdateData(false) fills them from aliasText and directoryText, and OK runs UpdateData(true),
 * which checks the texts before copying them back. Any directory other than the one the dialog
 * opened with must be confirmed once, either when picked with Browse… or on OK. confirmedDirectory
 * remembers that answer so the same folder is not asked about twice.
 */
#include "ui/CAliasDlg.h"

#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/AliasRules.h"
#include "ui/CAliasHelpDlg.h"
#include "ui/FolderChoice.h"
#include "ui/ModalHost.h"

namespace orvane {

// Opens with an empty alias and directory, so the initial directory is empty too.
CAliasDlg::CAliasDlg(QWidget* parent) : CAliasDlg({}, {}, parent) {
}

CAliasDlg::CAliasDlg(std::u16string alias, std::u16string directory, QWidget* parent)
    : CDialog(parent),
      aliasText(std::move(alias)),
      directoryText(std::move(directory)),
      initialDirectory(QString::fromStdU16String(directoryText)) {
    setWindowTitle(QStringLiteral("Alias"));

    aliasEdit = new QLineEdit(this);
    aliasEdit->setObjectName(QStringLiteral("aliasEdit"));
    directoryEdit = new QLineEdit(this);
    directoryEdit->setObjectName(QStringLiteral("directoryEdit"));
    auto* browse = new QPushButton(QStringLiteral("Browse\u2026"), this);
    browse->setObjectName(QStringLiteral("browseButton"));
    // Not auto-default, so Browse… never becomes the button that Enter presses; Enter stays with
    // OK.
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, &CAliasDlg::OnBrowse);
    auto* directoryRow = new QHBoxLayout;
    directoryRow->addWidget(directoryEdit, 1);
    directoryRow->addWidget(browse);

    auto* fields = new QFormLayout;
    // Each label sits on its own row above its field.
    fields->setRowWrapPolicy(QFormLayout::WrapAllRows);
    fields->addRow(QStringLiteral("Alias :"), aliasEdit);
    fields->addRow(QStringLiteral("Local Directory :"), directoryRow);

    auto* help = new QPushButton(QStringLiteral("Help"), this);
    help->setObjectName(QStringLiteral("helpButton"));
    help->setAutoDefault(false);
    connect(help, &QPushButton::clicked, this, &CAliasDlg::OnHelp);
    auto* helpRow = new QHBoxLayout;
    helpRow->addStretch();
    helpRow->addWidget(help);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(helpRow);
    layout->addStretch();
    AddButtonBox(*layout, true);
    // The width is 340; a height of 0 lets the layout's minimum decide it.
    resize(340, 0);
}

bool CAliasDlg::UpdateData(bool saveAndValidate) {
    if (saveAndValidate) {
        std::u16string alias = aliasEdit->text().toStdU16String();
        std::u16string directory = directoryEdit->text().toStdU16String();
        // Empty texts are taken as "no change" by the caller; nothing to refuse there.
        std::optional<std::u16string> problem;
        // Checks run only when both texts are filled. The alias rules run first, then the folder
        // check, then the caller's checkChange, and the first problem found is the one shown.
        if (!alias.empty() && !directory.empty()) {
            problem = ProblemWithAlias(alias, directory);
            if (!problem) {
                if (auto folderProblem = ProblemWithFolder(QString::fromStdU16String(directory)))
                    problem = folderProblem->toStdU16String();
            }
            // checkChange may be left unset, and then only the shared rules apply.
            if (!problem && checkChange) problem = checkChange(alias, directory);
        }
        if (problem) {
            ModalHost().ShowMessage(this, MessageKind::warning, QStringLiteral("Alias"),
                                    QString::fromStdU16String(*problem));
            return false;
        }
        // Confirmation comes only after every check has passed, so no one is asked about a folder
        // whose alias would be refused anyway.
        if (!alias.empty() && !directory.empty() &&
            !ConfirmDirectory(QString::fromStdU16String(directory))) {
            // Focus goes back to the directory field so that another folder can be typed.
            directoryEdit->setFocus();
            return false;
        }
        // The fields change only here; any refusal above leaves them holding their earlier values.
        aliasText = std::move(alias);
        directoryText = std::move(directory);
    } else {
        aliasEdit->setText(QString::fromStdU16String(aliasText));
        directoryEdit->setText(QString::fromStdU16String(directoryText));
    }
    return true;
}

bool CAliasDlg::ConfirmDirectory(const QString& directory) {
    // The texts are compared exactly, so "/a/b" and "/a/b/" count as different folders and the
    // second is asked about again.
    if (directory == initialDirectory || directory == confirmedDirectory) return true;
    if (!ConfirmChosenFolder(this, directory)) return false;
    confirmedDirectory = directory;
    return true;
}

void CAliasDlg::OnBrowse() {
    const QString typed = directoryEdit->text();
    // A typed absolute path is where the chooser starts; a relative or empty text starts it in the
    // home folder.
    const QString start = typed.startsWith(u'/') ? typed : QDir::homePath();
    const QString chosen =
        ModalHost().ChooseFolder(this, QStringLiteral("Choose the Folder to Serve"), start);
    if (chosen.isEmpty()) return;
    // The chooser only offers folders that exist; what they hold is asked about here, once.
    if (chosen != initialDirectory && !ConfirmPrivateFolder(this, chosen)) return;
    // Remembered so that OK does not ask again, unless the field is later edited to another
    // folder.
    confirmedDirectory = chosen;
    directoryEdit->setText(chosen);
}

void CAliasDlg::OnHelp() {
    // Runs as a modal dialog on the stack and is gone when OnHelp returns.
    CAliasHelpDlg help(this);
    help.DoModal();
}

}  // namespace orvane
