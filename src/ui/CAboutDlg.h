#pragma once

#include "ui/CDialog.h"

namespace orvane {

class CAboutDlg : public CDialog {
    Q_OBJECT

  public:
    // `settingsPath` is shown as a note of where the settings live; empty shows none.
    explicit CAboutDlg(QWidget* parent = nullptr, const QString& settingsPath = {});
};

}  // namespace orvane
