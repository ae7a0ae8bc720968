/*
 * DoModal calls OnInitDialog, which fills the controls through UpdateData(false), and then runs
 * the dialog through ModalHost. OK calls accept, which closes the dialog only when
 * UpdateData(true) returns true.
 */
#include "ui/CDialog.h"

#include <QBoxLayout>
#include <QDialogButtonBox>

#include "ui/ModalHost.h"

namespace orvane {

CDialog::CDialog(QWidget* parent) : QDialog(parent) {
}

int CDialog::DoModal() {
    OnInitDialog();
    return ModalHost().RunDialog(*this);
}

void CDialog::accept() {
    // A refused value keeps the dialog open; Cancel goes to reject and never runs this check.
    if (UpdateData(true)) QDialog::accept();
}

// By default nothing is moved and nothing is refused.
bool CDialog::UpdateData(bool) {
    return true;
}

void CDialog::OnInitDialog() {
    UpdateData(false);
}

QDialogButtonBox* CDialog::AddButtonBox(QBoxLayout& layout, bool withCancel) {
    QDialogButtonBox::StandardButtons buttons = QDialogButtonBox::Ok;
    if (withCancel) buttons |= QDialogButtonBox::Cancel;
    auto* box = new QDialogButtonBox(buttons, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    connect(box, &QDialogButtonBox::accepted, this, &CDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &CDialog::reject);
    layout.addWidget(box);
    return box;
}

}  // namespace orvane
