#pragma once
// Every modal dialog and message box of the window runs through the current host, so that
// tests can answer them in advance instead of blocking on a nested event loop.

#include <QString>

class QDialog;
class QWidget;

namespace orvane {

enum class MessageKind { information, warning };

class IModalHost {
  public:
    // Runs `dialog` modally; returns its QDialog::DialogCode.
    virtual int RunDialog(QDialog& dialog) = 0;
    // A message box with an OK button only.
    virtual void ShowMessage(QWidget* parent, MessageKind kind, const QString& caption,
                             const QString& text) = 0;

  protected:
    ~IModalHost() = default;
};

IModalHost& ModalHost();
// Replaces the host until called again with null, which restores the real one.
void SetModalHostForTesting(IModalHost* host);

}  // namespace orvane
