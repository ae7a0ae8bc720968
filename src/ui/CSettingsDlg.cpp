/*
 * Edits the CServerSettings the caller puts in `settings` before showing the dialog. Alias changes
 * go straight into settings->aliases and are published at once, while the port is parsed into
 * portValue only when the dialog is confirmed. Each alias change goes through a CAliasDlg whose
 * checkChange callback judges the table that would result. The list widget's rows mirror the alias
 * table index for index, so every change updates both at the same position.
 */
#include "ui/CSettingsDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include <optional>

#include "settings/AliasEntry.h"
#include "settings/AliasRules.h"
#include "settings/CServerSettings.h"
#include "ui/CAliasDlg.h"
#include "ui/ModalHost.h"
#include "ui/PortText.h"

namespace orvane {
namespace {

// "/~user -> \www\user": the alias with every backslash shown as '/', then the directory.
QString ListLine(std::u16string_view alias, std::u16string_view directory) {
    return QString::fromStdU16String(ShownAlias(alias) + u" -> " + std::u16string(directory));
}

QPushButton* ListButton(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    // Enter confirms the dialog; it must not press whichever list button has the focus.
    button->setAutoDefault(false);
    return button;
}

// The size rule for a change that puts `alias` and `directory` at `index` (or adds them
// when `index` is past the end).
std::function<std::optional<std::u16string>(const std::u16string&, const std::u16string&)>
FitsCheck(const CServerSettings& settings, int index) {
    // Captures settings by reference, so it judges the table as it stands when the alias dialog
    // calls it, and must not be called once settings is gone. It works on a copy: Edit replaces
    // the entry at index, Add appends. With three aliases, Add passes index 3, so the copy holds
    // four entries.
    return [&settings, index](const std::u16string& alias, const std::u16string& directory) {
        CAliasTable after = settings.aliases;
        AliasEntry entry = MakeAliasEntry(alias, directory);
        if (index < after.GetSize()) {
            after[index] = entry;
        } else {
            after.Add(entry);
        }
        // The port is passed as both the old and the new one, so only the change to the alias
        // table is weighed.
        return ProblemWithSize(settings.port, settings.aliases, settings.port, after);
    };
}

}  // namespace

CSettingsDlg::CSettingsDlg(QWidget* parent) : CDialog(parent) {
    setWindowTitle(QStringLiteral("Settings"));

    aliasList = new QListWidget(this);
    aliasList->setObjectName(QStringLiteral("aliasList"));
    aliasList->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* add = ListButton(QStringLiteral("Add"), "addButton", this);
    auto* edit = ListButton(QStringLiteral("Edit"), "editButton", this);
    auto* remove = ListButton(QStringLiteral("Delete"), "deleteButton", this);
    connect(add, &QPushButton::clicked, this, &CSettingsDlg::OnAdd);
    connect(edit, &QPushButton::clicked, this, &CSettingsDlg::OnEdit);
    connect(remove, &QPushButton::clicked, this, &CSettingsDlg::OnDelete);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(edit);
    buttons->addWidget(remove);
    buttons->addStretch();

    portEdit = new QLineEdit(this);
    portEdit->setObjectName(QStringLiteral("portEdit"));
    portEdit->setMaximumWidth(90);
    auto* portRow = new QHBoxLayout;
    auto* portLabel = new QLabel(QStringLiteral("Port :"), this);
    portLabel->setBuddy(portEdit);
    portRow->addWidget(portLabel);
    portRow->addWidget(portEdit);
    portRow->addStretch();

    runOnlyNote = new QLabel(
        QStringLiteral("Orvane was started to serve a folder for this run: the changes made "
                       "here last until Orvane is closed and are not saved."),
        this);
    runOnlyNote->setObjectName(QStringLiteral("runOnlyNote"));
    runOnlyNote->setWordWrap(true);
    // Hidden until OnInitDialog knows whether the settings last for this run only.
    runOnlyNote->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(runOnlyNote);
    layout->addWidget(new QLabel(QStringLiteral("Alias settings :"), this));
    layout->addWidget(aliasList, 1);
    layout->addLayout(buttons);
    layout->addSpacing(6);
    layout->addLayout(portRow);
    AddButtonBox(*layout, true);
    resize(420, 360);
}

bool CSettingsDlg::UpdateData(bool saveAndValidate) {
    if (!saveAndValidate) {
        portEdit->setText(QString::number(portValue));
        return true;
    }
    // An empty result from ParsePort rejects the text; portValue then keeps its old value and
    // false is returned.
    const auto port = ParsePort(portEdit->text());
    if (!port) {
        ModalHost().ShowMessage(this, MessageKind::warning, QStringLiteral("Settings"),
                                QStringLiteral("Please enter a port number from 0 to 65535."));
        portEdit->setFocus();
        portEdit->selectAll();
        return false;
    }
    portValue = *port;
    return true;
}

void CSettingsDlg::OnInitDialog() {
    // settings is used without a check, so it must be set before the dialog is shown.
    runOnlyNote->setVisible(settings->forThisRunOnly);
    // Must come before the base call, which copies portValue into the field.
    portValue = settings->port;
    CDialog::OnInitDialog();  // shows portValue in the port field
    // Cleared first so that showing the dialog again does not list the aliases twice.
    aliasList->clear();
    for (int i = 0; i < settings->aliases.GetSize(); ++i) {
        const AliasEntry& entry = settings->aliases[i];
        aliasList->insertItem(i, ListLine(entry.alias, entry.directory));
    }
}

void CSettingsDlg::OnAdd() {
    CAliasDlg dialog(this);
    // An index equal to the table's size makes the size check append rather than replace.
    dialog.checkChange = FitsCheck(*settings, settings->aliases.GetSize());
    dialog.DoModal();  // after Cancel both texts are still empty
    // An empty text in either field means nothing is added.
    if (dialog.aliasText.empty() || dialog.directoryText.empty()) return;
    settings->aliases.Add(MakeAliasEntry(dialog.aliasText, dialog.directoryText));
    // Published after each change rather than at OK, so cancelling the Settings dialog does not
    // undo alias changes.
    settings->PublishAliases();
    // Appended at the end, matching the table's new last entry.
    aliasList->addItem(ListLine(dialog.aliasText, dialog.directoryText));
}

void CSettingsDlg::OnEdit() {
    const int index = SelectedIndex();
    // -1 means no row is selected.
    if (index < 0) return;
    const AliasEntry& entry = settings->aliases[index];
    CAliasDlg dialog(ShownAlias(entry.alias), entry.directory, this);
    dialog.checkChange = FitsCheck(*settings, index);
    dialog.DoModal();  // after Cancel the texts are still the ones shown
    if (dialog.aliasText.empty() || dialog.directoryText.empty()) return;
    settings->aliases[index] = MakeAliasEntry(dialog.aliasText, dialog.directoryText);
    settings->PublishAliases();
    aliasList->item(index)->setText(ListLine(dialog.aliasText, dialog.directoryText));
    // Clearing the selection makes the next Edit or Delete need a fresh choice.
    aliasList->clearSelection();
}

void CSettingsDlg::OnDelete() {
    const int index = SelectedIndex();
    if (index < 0) return;
    // Removes exactly one entry. takeItem then removes the row at the same index and hands it back
    // to be deleted.
    settings->aliases.RemoveAt(index, 1);
    settings->PublishAliases();
    delete aliasList->takeItem(index);
}

int CSettingsDlg::SelectedIndex() const {
    const auto rows = aliasList->selectionModel()->selectedRows();
    // The list allows single selection only, so there is at most one row here.
    return rows.isEmpty() ? -1 : rows.first().row();
}

}  // namespace orvane
