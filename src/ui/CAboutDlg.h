#pragma once

#include "ui/CDialog.h"

namespace orvane {

class CAboutDlg : public CDialog {
    Q_OBJECT

  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace orvane
