// The Share dialog: a QR code that a reader decodes to the first address on the local
// network, every address copyable, and who can reach them; the reach line in the status bar.

#include <QAction>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <memory>

#include "UiTestSupport.h"
#include "platform/LocalAddresses.h"
#include "server/CHttpServer.h"
#include "sharing/NetworkReach.h"
#include "ui/CLogView.h"
#include "ui/CMainFrame.h"
#include "ui/CServerApp.h"
#include "ui/CShareDlg.h"
#include "ui/QrCodeView.h"

using namespace orvane;
using namespace orvane::test;

namespace {

const std::vector<std::string> kLanAndLoopback = {"192.168.1.20", "10.0.0.7", "127.0.0.1"};

// What zbarimg reads in the image, or why it could not.
QString Decode(const QImage& image, const QTemporaryDir& dir) {
    // Every call overwrites the same qr.png in the given directory. On failure it returns a
    // parenthesized reason instead of a URL, so the QCOMPARE that follows prints why decoding
    // failed.
    const QString path = dir.filePath(QStringLiteral("qr.png"));
    if (!image.save(path, "PNG")) return QStringLiteral("(could not save %1)").arg(path);
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    // A run longer than sixty seconds or any nonzero exit counts as no decode, and zbarimg's error
    // output is kept for the message.
    if (!zbar.waitForFinished(60000) || zbar.exitCode() != 0)
        return QStringLiteral("(zbarimg: exit %1, %2)")
            .arg(zbar.exitCode())
            .arg(QString::fromLocal8Bit(zbar.readAllStandardError()));
    // --raw prints only the payload, and trimmed drops the line ending after it so the result
    // compares equal to a bare URL.
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

// What the dialog drew of its code, at the size it opens with.
QImage Drawn(CShareDlg& dialog) {
    // The view is grabbed while the dialog is shown, so it has the size the dialog's layout gives
    // it. The dialog is hidden again before returning.
    dialog.show();
    QImage image = dialog.qrView->grab().toImage();
    dialog.hide();
    return image;
}

bool OnlyBlackAndWhite(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The alpha byte is masked off so that only the colour is compared; any grey or tinted
            // pixel means modules were scaled with smoothing.
            const QRgb pixel = image.pixel(x, y) & 0xFFFFFF;
            if (pixel != 0 && pixel != 0xFFFFFF) return false;
        }
    }
    return true;
}

}  // namespace

// Each slot runs between init and cleanup. The images directory lives for the whole run and is
// shared by every Decode call.
class ShareDialogTest : public QObject {
    Q_OBJECT

  public:
    explicit ShareDialogTest(CServerApp& app) : app(app) {}

  private slots:
    void init();
    void cleanup();

    void codeDecodesToTheFirstLanAddress();
    void codeStaysCrispWithItsQuietZoneAtAnySize_data();
    void codeStaysCrispWithItsQuietZoneAtAnySize();
    void eachAddressCanBeCopied();
    void reachLineSaysWhoCanReachTheAddresses_data();
    void reachLineSaysWhoCanReachTheAddresses();
    void stoppedServerIsSaidAndAnyPortHasNoCode();
    void shareFromTheMenuShowsTheRunningServer();
    void statusBarShowsTheReachLine();

  private:
    CServerApp& app;
    std::unique_ptr<SettingsFolder> folder;
    std::unique_ptr<ScriptedModalHost> host;
    QTemporaryDir images;
};

// Each test gets a fresh folder whose settings use port 0, so a started server binds whatever port
// is free. It also gets a new scripted host for its dialogs.
void ShareDialogTest::init() {
    folder = std::make_unique<SettingsFolder>();
    folder->WriteSettings(0);
    host = std::make_unique<ScriptedModalHost>();
}

// The host's record is copied before the frame and host are torn down. A failing QVERIFY returns
// at once, so checking first would skip destroying the frame and restoring the previous modal
// host.
void ShareDialogTest::cleanup() {
    const QStringList unexpected = host->unexpected;
    const bool allScriptsUsed = host->AllScriptsUsed();
    app.DestroyMainFrame();
    host.reset();
    folder.reset();
    QVERIFY2(unexpected.empty(), qPrintable(unexpected.join(u',')));
    QVERIFY(allScriptsUsed);
}

void ShareDialogTest::codeDecodesToTheFirstLanAddress() {
    // The third argument says whether the server is running; the stopped test passes false and
    // expects the stopped note.
    CShareDlg dialog(kLanAndLoopback, 8080, true);
    QCOMPARE(dialog.SharedUrl(), std::string("http://192.168.1.20:8080/"));
    const QImage drawn = Drawn(dialog);
    QCOMPARE(Decode(drawn, images), QStringLiteral("http://192.168.1.20:8080/"));
    // Big enough for a phone held at arm's length: four pixels a module or more.
    const int side = dialog.qrView->Code().size + 8;
    QVERIFY2(std::min(drawn.width(), drawn.height()) >= 4 * side,
             qPrintable(QStringLiteral("%1x%2").arg(drawn.width()).arg(drawn.height())));

    // Only loopback: the code holds it, and the reach line says what that means.
    CShareDlg alone({"127.0.0.1"}, 8080, true);
    // With loopback as the only address, the code still holds a URL, built from 127.0.0.1.
    QCOMPARE(Decode(Drawn(alone), images), QStringLiteral("http://127.0.0.1:8080/"));
}

// 251 is odd and rarely a multiple of the module count, so leftover pixels must be split into even
// margins without stretching modules.
void ShareDialogTest::codeStaysCrispWithItsQuietZoneAtAnySize_data() {
    QTest::addColumn<int>("side");
    QTest::newRow("small") << 90;
    QTest::newRow("odd") << 251;
    QTest::newRow("large") << 600;
}

void ShareDialogTest::codeStaysCrispWithItsQuietZoneAtAnySize() {
    QFETCH(int, side);
    // Port 65535 gives the longest possible port text.
    CShareDlg dialog(kLanAndLoopback, 65535, true);
    // The dialog's own view, alone, so that no layout decides its size.
    QrCodeView view(dialog.qrView->Code());
    view.resize(side, side);
    const QImage image = view.grab().toImage();
    QCOMPARE(image.size(), QSize(side, side));
    QVERIFY(OnlyBlackAndWhite(image));  // no smoothing between modules
    const int modules = view.Code().size;
    QVERIFY(modules > 0);
    // Only whole pixels per module are expected. With 29 modules and side 251, that is 251 / 37 =
    // 6, leaving 29 pixels that are split as 14 before the code, so margin = 14 + 24 = 38.
    const int moduleSize = side / (modules + 8);
    // Four light modules around the code: its first dark pixel is the finder's corner.
    const int margin = (side - (modules + 8) * moduleSize) / 2 + 4 * moduleSize;
    // Every pixel before the margin along the corner's row and column must be light, and the
    // corner itself must be dark. This pins the quiet zone at exactly four modules.
    for (int i = 0; i < margin; ++i) {
        QCOMPARE(image.pixel(i, margin) & 0xFFFFFF, 0xFFFFFFu);
        QCOMPARE(image.pixel(margin, i) & 0xFFFFFF, 0xFFFFFFu);
    }
    QCOMPARE(image.pixel(margin, margin) & 0xFFFFFF, 0u);
    QCOMPARE(Decode(image, images), QStringLiteral("http://192.168.1.20:65535/"));
}

void ShareDialogTest::eachAddressCanBeCopied() {
    CShareDlg dialog(kLanAndLoopback, 8080, true);
    const QStringList expected = {"http://192.168.1.20:8080/", "http://10.0.0.7:8080/",
                                  "http://127.0.0.1:8080/"};
    // The fields url0 to url2 and buttons copyButton0 to copyButton2 follow the address order. The
    // clipboard is cleared before each click so an earlier copy cannot pass for this one.
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("url%1").arg(i))->text(), expected[i]);
        QGuiApplication::clipboard()->clear();
        dialog.findChild<QPushButton*>(QStringLiteral("copyButton%1").arg(i))->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), expected[i]);
    }
    // There is one button per address, so no fourth one exists.
    QVERIFY(!dialog.findChild<QPushButton*>(QStringLiteral("copyButton3")));
}

void ShareDialogTest::reachLineSaysWhoCanReachTheAddresses_data() {
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("said");
    QTest::newRow("loopback only") << QStringList{"127.0.0.1"} << "Only this computer";
    QTest::newRow("private ranges") << QStringList{"192.168.1.20", "127.0.0.1"} << "local network";
    QTest::newRow("a public address")
        << QStringList{"192.168.1.20", "203.0.113.9", "127.0.0.1"} << "Warning";
}

void ShareDialogTest::reachLineSaysWhoCanReachTheAddresses() {
    QFETCH(QStringList, addresses);
    QFETCH(QString, said);
    std::vector<std::string> list;
    for (const QString& address : addresses) list.push_back(address.toStdString());
    CShareDlg dialog(list, 8080, true);
    QVERIFY2(dialog.reachLabel->text().contains(said), qPrintable(dialog.reachLabel->text()));
}

void ShareDialogTest::stoppedServerIsSaidAndAnyPortHasNoCode() {
    CShareDlg stopped(kLanAndLoopback, 8080, false);
    QVERIFY(stopped.findChild<QLabel*>(QStringLiteral("stoppedNote")));
    // A stopped server still gets a code, built from the configured port.
    QCOMPARE(Decode(Drawn(stopped), images), QStringLiteral("http://192.168.1.20:8080/"));

    // Port 0: the address is not known until the server starts.
    CShareDlg anyPort(kLanAndLoopback, 0, false);
    // With port 0 there is no view at all, not an empty one, so the pointer is null.
    QVERIFY(!anyPort.qrView);
    QVERIFY(anyPort.Urls().empty());
    QVERIFY(anyPort.findChild<QLabel*>(QStringLiteral("shareNote"))->text().contains("Start"));
}

void ShareDialogTest::shareFromTheMenuShowsTheRunningServer() {
    CMainFrame& frame = app.CreateMainFrame(folder->SettingsPath());
    // Settings hold port 0, so the bound port is read back from the server rather than assumed.
    frame.findChild<QAction*>(QStringLiteral("actionStartServer"))->trigger();
    const uint16_t port = frame.GetLogView().GetServer()->GetBoundPort();
    // The expected URLs come from the same address query the app uses, so the test does not depend
    // on the machine's network.
    const std::vector<std::string> urls = ServerUrls(ReachableIPv4Addresses(), port);
    QString decoded, shared, firstField;
    // The script runs inside the modal call made when Share is triggered. It captures values into
    // locals that are checked after trigger returns, and accept gives the dialog the result that
    // RunDialog hands back.
    host->Expect<CShareDlg>([&](CShareDlg& dialog) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Share"));
        shared = QString::fromStdString(dialog.SharedUrl());
        decoded = Decode(Drawn(dialog), images);
        firstField = dialog.findChild<QLineEdit*>(QStringLiteral("url0"))->text();
        dialog.accept();
    });
    frame.findChild<QAction*>(QStringLiteral("actionShare"))->trigger();
    // The checks run after the dialog has closed. An empty address list would leave firstField
    // unset, so its size is checked first.
    QVERIFY(urls.size() >= 1);
    QCOMPARE(firstField, QString::fromStdString(urls.front()));
    QVERIFY2(shared.endsWith(QStringLiteral(":%1/").arg(port)), qPrintable(shared));
    QCOMPARE(decoded, shared);
}

void ShareDialogTest::statusBarShowsTheReachLine() {
    CMainFrame& frame = app.CreateMainFrame(folder->SettingsPath());
    frame.findChild<QAction*>(QStringLiteral("actionStartServer"))->trigger();
    const QString reach =
        QString::fromStdString(ReachLine(ClassifyReach(ReachableIPv4Addresses())));
    const QString status = frame.findChild<QLabel*>(QStringLiteral("serverStatus"))->text();
    // The status label holds HTML, so the reach line is looked for in its escaped form.
    QVERIFY2(status.contains(reach.toHtmlEscaped()), qPrintable(status));
}

ORVANE_UI_TEST_MAIN(ShareDialogTest)

#include "ShareDialogTest.moc"
