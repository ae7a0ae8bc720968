#pragma once
// What the window's tests share: dialogs answered in advance, a settings folder of the
// test's own, and the test program's entry point.

#include <QDialog>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "support/PortHolder.h"
#include "ui/ModalHost.h"

namespace orvane::test {

// Answers every dialog and message box of the window without a nested event loop. A dialog
// that nobody scripted is refused and recorded, so a test never hangs on one. Hosts nest:
// each puts back the one it replaced.
class ScriptedModalHost final : public IModalHost {
  public:
    ScriptedModalHost();
    ~ScriptedModalHost();

    // A later dialog must be a `Dialog`, and `script` answers it (accept, reject, click...).
    // Dialogs take the scripts in order; `first` puts this one before those already queued.
    template <class Dialog>
    void Expect(std::function<void(Dialog&)> script, bool first = false) {
        auto typedScript = [script](QDialog& dialog) {
            auto* typed = qobject_cast<Dialog*>(&dialog);
            if (typed) script(*typed);
            return typed != nullptr;
        };
        first ? scripts.push_front(typedScript) : scripts.push_back(typedScript);
    }

    struct Message {
        MessageKind kind;
        QString caption;
        QString text;
    };
    std::vector<Message> messages;
    std::vector<Question> questions;  // every question asked, answered or not
    QStringList unexpected;           // dialogs and questions that came without a script or answer

    // The next question is answered with the choice whose text is `choice`.
    void Answer(const QString& choice) { answers.push_back(choice); }
    // The next folder chooser picks `folder` (an empty text: cancelled).
    void ChooseFolderWith(const QString& folder) { chosenFolders.push_back(folder); }
    QStringList folderChooserStarts;  // where each folder chooser opened

    int RunDialog(QDialog& dialog) override;
    void ShowMessage(QWidget* parent, MessageKind kind, const QString& caption,
                     const QString& text) override;
    int Ask(QWidget* parent, const Question& question) override;
    QString ChooseFolder(QWidget* parent, const QString& caption, const QString& start) override;

    bool AllScriptsUsed() const {
        return scripts.empty() && answers.empty() && chosenFolders.empty();
    }

  private:
    IModalHost* previous;
    std::deque<std::function<bool(QDialog&)>> scripts;
    std::deque<QString> answers;
    std::deque<QString> chosenFolders;
};

// The test program's host while no test has its own: any dialog or message box fails the
// running test instead of waiting for a person.
class RefusingModalHost final : public IModalHost {
  public:
    int RunDialog(QDialog& dialog) override;
    void ShowMessage(QWidget* parent, MessageKind kind, const QString& caption,
                     const QString& text) override;
    int Ask(QWidget* parent, const Question& question) override;
    QString ChooseFolder(QWidget* parent, const QString& caption, const QString& start) override;
};

// A folder with a web root (www/) and the path of a settings file inside it.
class SettingsFolder {
  public:
    SettingsFolder();
    QString Path(const QString& name) const { return dir.filePath(name); }
    std::u16string SettingsPath() const;
    std::u16string WwwPath() const;
    // Writes settings.dat: the port and the root alias onto www/.
    void WriteSettings(uint16_t port) const;
    void WriteWebFile(const QString& name, const QByteArray& bytes) const;
    // settings.dat decoded from UTF-16LE, its terminating NUL included.
    std::u16string ReadSettingsText() const;

    QTemporaryDir dir;
};

// Lines of a plain-text control, one per paragraph.
QStringList ControlLines(const QString& text);

// The main window's log as shown: its lines joined by "\n", without line ends of their own.
QString ShownLogText(const QWidget& window);

// True when something accepts connections on 127.0.0.1:`port`.
bool Listening(uint16_t port);

}  // namespace orvane::test

// The test program's main: the real application object, then the test object's cases.
#define ORVANE_UI_TEST_MAIN(TestObject)                     \
    int main(int argc, char** argv) {                       \
        orvane::CServerApp app(argc, argv);                 \
        orvane::test::RefusingModalHost refusingHost;       \
        orvane::SetModalHostForTesting(&refusingHost);      \
        app.Application().setQuitOnLastWindowClosed(false); \
        TestObject test(app);                               \
        return QTest::qExec(&test, argc, argv);             \
    }
