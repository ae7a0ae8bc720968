#pragma once
// The fixed explanation of aliases, opened from the Alias dialog.

#include "ui/CDialog.h"

namespace orvane {

extern const char16_t kAliasNoteText[];
extern const char16_t kAliasSlashNoteText[];

class CAliasHelpDlg : public CDialog {
    Q_OBJECT

  public:
    explicit CAliasHelpDlg(QWidget* parent = nullptr);
};

}  // namespace orvane
