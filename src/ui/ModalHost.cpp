/*
 * Supplies the one modal host the UI asks for dialogs, messages, questions and folder choices. By
 * default that is a host that runs real Qt dialogs on screen. While SetModalHostForTesting holds a
 * non-null host, that host is used instead, and passing null goes back to the screen host.
 */
#include "ui/ModalHost.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace orvane {
namespace {

QMessageBox::Icon IconOf(MessageKind kind) {
    // Any kind other than warning shows the information icon.
    return kind == MessageKind::warning ? QMessageBox::Warning : QMessageBox::Information;
}

class ScreenModalHost final : public IModalHost {
  public:
    int RunDialog(QDialog& dialog) override { return dialog.exec(); }

    void ShowMessage(QWidget* parent, MessageKind kind, const QString& caption,
                     const QString& text) override {
        QMessageBox box(IconOf(kind), caption, text, QMessageBox::Ok, parent);
        box.exec();
    }

    int Ask(QWidget* parent, const Question& question) override {
        QMessageBox box(IconOf(question.kind), question.caption, question.text,
                        QMessageBox::NoButton, parent);
        std::vector<QPushButton*> buttons;
        for (int i = 0; i < question.choices.size(); ++i) {
            // Only the cancel choice gets RejectRole; every other button accepts.
            const auto role =
                i == question.cancelChoice ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
            buttons.push_back(box.addButton(question.choices[i], role));
        }
        // at() throws std::out_of_range when defaultChoice or cancelChoice lies outside the
        // choices.
        box.setDefaultButton(buttons.at(question.defaultChoice));
        box.setEscapeButton(buttons.at(question.cancelChoice));
        box.exec();
        // The answer is the index of the clicked button; when none of these buttons was clicked,
        // the answer is the cancel choice.
        for (size_t i = 0; i < buttons.size(); ++i) {
            if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
        }
        return question.cancelChoice;
    }

    QString ChooseFolder(QWidget* parent, const QString& caption, const QString& start) override {
        return QFileDialog::getExistingDirectory(parent, caption, start);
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
