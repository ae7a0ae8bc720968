#pragma once
// Every modal dialog, message box, question and folder chooser of the window runs through
// the current host, so that tests can answer them in advance instead of blocking on a
// nested event loop.

#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

namespace orvane {

enum class MessageKind { information, warning };

// A message box with buttons of its own.
struct Question {
    MessageKind kind = MessageKind::information;
    QString caption;
    QString text;
    QStringList choices;    // the buttons' texts, in order
    int defaultChoice = 0;  // the button Enter presses
    int cancelChoice = 0;   // the answer when the box is closed or Escape is pressed
};

class IModalHost {
  public:
    // Runs `dialog` modally; returns its QDialog::DialogCode.
    virtual int RunDialog(QDialog& dialog) = 0;
    // A message box with an OK button only.
    virtual void ShowMessage(QWidget* parent, MessageKind kind, const QString& caption,
                             const QString& text) = 0;
    // The index of the choice taken.
    virtual int Ask(QWidget* parent, const Question& question) = 0;
    // The desktop's own folder chooser, opened on `start`; an empty text when cancelled.
    virtual QString ChooseFolder(QWidget* parent, const QString& caption, const QString& start) = 0;

  protected:
    ~IModalHost() = default;
};

IModalHost& ModalHost();
// Replaces the host until called again with null, which restores the real one.
void SetModalHostForTesting(IModalHost* host);

}  // namespace orvane
