#pragma once
// The base of the window's dialogs: values move between the controls and the dialog's
// fields on opening and on OK, and OK keeps the dialog open when a value is refused.

#include <QDialog>

class QBoxLayout;
class QDialogButtonBox;

namespace orvane {

class CDialog : public QDialog {
    Q_OBJECT

  public:
    explicit CDialog(QWidget* parent);

    // Fills the controls and runs the dialog modally; returns its QDialog::DialogCode.
    int DoModal();

    void accept() override;

  protected:
    // Controls to fields (validating) when `saveAndValidate`, fields to controls otherwise.
    // False when a control's value is refused.
    virtual bool UpdateData(bool saveAndValidate);
    virtual void OnInitDialog();

    // The dialog's OK/Cancel (or OK alone) row, wired to accept and reject.
    QDialogButtonBox* AddButtonBox(QBoxLayout& layout, bool withCancel);
};

}  // namespace orvane
