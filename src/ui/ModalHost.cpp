#include "ui/ModalHost.h"

#include <QDialog>
#include <QMessageBox>

namespace orvane {
namespace {

class ScreenModalHost final : public IModalHost {
  public:
    int RunDialog(QDialog& dialog) override { return dialog.exec(); }

    void ShowMessage(QWidget* parent, MessageKind kind, const QString& caption,
                     const QString& text) override {
        const auto icon =
            kind == MessageKind::warning ? QMessageBox::Warning : QMessageBox::Information;
        QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
        box.exec();
    }
};

ScreenModalHost screenHost;
IModalHost* testHost = nullptr;

}  // namespace

IModalHost& ModalHost() {
    return testHost ? *testHost : screenHost;
}

void SetModalHostForTesting(IModalHost* host) {
    testHost = host;
}

}  // namespace orvane
