#pragma once
// The port and the alias table. Add, Edit and Delete change the live table at once, so a
// running server maps requests through the change immediately; the port is only read back
// by the caller after OK.

#include <cstdint>

#include "ui/CDialog.h"

class QLabel;
class QLineEdit;
class QListWidget;

namespace orvane {

class CServerSettings;

class CSettingsDlg : public CDialog {
    Q_OBJECT

  public:
    explicit CSettingsDlg(QWidget* parent = nullptr);

    QLineEdit* portEdit = nullptr;
    QListWidget* aliasList = nullptr;
    QLabel* runOnlyNote = nullptr;  // shown while the settings last for this run only
    uint16_t portValue = 0;         // the port field's value after OK
    CServerSettings* settings = nullptr;

  protected:
    bool UpdateData(bool saveAndValidate) override;
    void OnInitDialog() override;

  private:
    void OnAdd();
    void OnEdit();
    void OnDelete();
    int SelectedIndex() const;
};

}  // namespace orvane
