#pragma once
// Asks for one alias and the local directory it maps onto.

#include <functional>
#include <optional>
#include <string>

#include "ui/CDialog.h"

class QLineEdit;

namespace orvane {

class CAliasDlg : public CDialog {
    Q_OBJECT

  public:
    explicit CAliasDlg(QWidget* parent = nullptr);
    CAliasDlg(std::u16string alias, std::u16string directory, QWidget* parent = nullptr);

    QLineEdit* directoryEdit = nullptr;
    QLineEdit* aliasEdit = nullptr;
    // Taken from the controls on OK only: after Cancel they keep their initial values.
    std::u16string aliasText;
    std::u16string directoryText;
    // Asked on OK, after the rules every alias follows, whether the change as a whole can be
    // saved (the file's size): a sentence saying why not keeps the dialog open.
    std::function<std::optional<std::u16string>(const std::u16string& alias,
                                                const std::u16string& directory)>
        checkChange;

  protected:
    bool UpdateData(bool saveAndValidate) override;

  private:
    void OnHelp();
    void OnBrowse();
    // True when `directory` may be taken: it was there when the dialog opened, the user
    // already confirmed it, or the user confirms it now.
    bool ConfirmDirectory(const QString& directory);

    QString initialDirectory;
    QString confirmedDirectory;  // picked with Browse… and confirmed there
};

}  // namespace orvane
