/*
 * Test doubles and fixtures shared by the UI tests. ScriptedModalHost installs itself as the app's
 * modal host for its lifetime and answers dialogs, questions and folder choices from queues, front
 * first. Anything it cannot answer is recorded in unexpected for cleanup to report, while
 * RefusingModalHost fails the current test on any modal call. SettingsFolder lays out a temporary
 * settings.dat and www directory, and the free functions read the shown log, split control output
 * and probe a loopback port.
 */
#include "UiTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "settings/AliasEntry.h"
#include "settings/CServerSettings.h"
#include "ui/LogTextView.h"

namespace orvane::test {

// The current host is saved before this one is installed, so nested hosts restore in reverse order
// of construction.
ScriptedModalHost::ScriptedModalHost() : previous(&ModalHost()) {
    SetModalHostForTesting(this);
}

ScriptedModalHost::~ScriptedModalHost() {
    SetModalHostForTesting(previous);
}

// Each dialog takes the front script. With no script left, or a script returning false, the class
// name is recorded and Rejected is returned; otherwise the result the script set with accept or
// reject is passed on.
int ScriptedModalHost::RunDialog(QDialog& dialog) {
    const QString name = QString::fromLatin1(dialog.metaObject()->className());
    if (scripts.empty()) {
        unexpected.push_back(name);
        return QDialog::Rejected;
    }
    auto script = std::move(scripts.front());
    scripts.pop_front();
    if (!script(dialog)) {
        unexpected.push_back(name);
        return QDialog::Rejected;
    }
    return dialog.result();
}

void ScriptedModalHost::ShowMessage(QWidget*, MessageKind kind, const QString& caption,
                                    const QString& text) {
    messages.push_back({kind, caption, text});
}

// Each question is recorded before it is answered. The front answer is matched against the choice
// texts and its index is returned; a missing or unmatched answer is recorded and yields the
// question's cancel choice.
int ScriptedModalHost::Ask(QWidget*, const Question& question) {
    questions.push_back(question);
    if (answers.empty()) {
        unexpected.push_back(QStringLiteral("question: ") + question.text);
        return question.cancelChoice;
    }
    const QString answer = answers.front();
    answers.pop_front();
    const qsizetype index = question.choices.indexOf(answer);
    if (index < 0) {
        unexpected.push_back(QStringLiteral("no choice \"%1\" in: %2").arg(answer, question.text));
        return question.cancelChoice;
    }
    return static_cast<int>(index);
}

// The start folder is always recorded. When no folder is queued, an empty string stands for a
// cancelled chooser.
QString ScriptedModalHost::ChooseFolder(QWidget*, const QString&, const QString& start) {
    folderChooserStarts.push_back(start);
    if (chosenFolders.empty()) {
        unexpected.push_back(QStringLiteral("folder chooser"));
        return {};
    }
    const QString folder = chosenFolders.front();
    chosenFolders.pop_front();
    return folder;
}

int RefusingModalHost::RunDialog(QDialog& dialog) {
    // qFail only records the failure, so the caller still gets Rejected and carries on.
    QTest::qFail(
        qPrintable(QStringLiteral("unexpected dialog ") + dialog.metaObject()->className()),
        __FILE__, __LINE__);
    return QDialog::Rejected;
}

void RefusingModalHost::ShowMessage(QWidget*, MessageKind, const QString&, const QString& text) {
    QTest::qFail(qPrintable(QStringLiteral("unexpected message: ") + text), __FILE__, __LINE__);
}

int RefusingModalHost::Ask(QWidget*, const Question& question) {
    QTest::qFail(qPrintable(QStringLiteral("unexpected question: ") + question.text), __FILE__,
                 __LINE__);
    return question.cancelChoice;
}

QString RefusingModalHost::ChooseFolder(QWidget*, const QString&, const QString&) {
    QTest::qFail("unexpected folder chooser", __FILE__, __LINE__);
    return {};
}

SettingsFolder::SettingsFolder() {
    // The www directory exists before WriteSettings maps the root alias onto it.
    QDir(dir.path()).mkpath(QStringLiteral("www"));
}

std::u16string SettingsFolder::SettingsPath() const {
    return Path(QStringLiteral("settings.dat")).toStdU16String();
}

std::u16string SettingsFolder::WwwPath() const {
    return Path(QStringLiteral("www")).toStdU16String();
}

void SettingsFolder::WriteSettings(uint16_t port) const {
    CServerSettings settings(SettingsPath());
    settings.port = port;
    settings.aliases.SetSize(0);
    settings.aliases.Add(MakeAliasEntry(u"/", WwwPath()));
    QVERIFY(settings.Save());
}

void SettingsFolder::WriteWebFile(const QString& name, const QByteArray& bytes) const {
    QFile file(Path(QStringLiteral("www/") + name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The file is read as little-endian UTF-16: bytes 0x41 0x00 give 'A'. A trailing odd byte is
// dropped, and a missing file gives empty text.
std::u16string SettingsFolder::ReadSettingsText() const {
    QFile file(Path(QStringLiteral("settings.dat")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    std::u16string text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return text;
}

QStringList ControlLines(const QString& text) {
    // Splitting empty text would give one empty line, so empty text maps to no lines.
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

QString ShownLogText(const QWidget& window) {
    const LogText& log = window.findChild<LogTextView*>(QStringLiteral("logEdit"))->Lines();
    QStringList lines;
    // Lines are taken as ShownLine renders them and joined without a trailing newline.
    for (size_t i = 0; i < log.LineCount(); ++i) {
        lines << QString::fromStdU16String(ShownLine(log, i));
    }
    return lines.join(u'\n');
}

bool Listening(uint16_t port) {
    const int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(handle);
    return connected;
}

}  // namespace orvane::test
