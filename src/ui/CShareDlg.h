#pragma once
// Share with a phone: the QR code of the first address on the local network, every address
// to copy, and who can reach them.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/CDialog.h"

class QLabel;

namespace orvane {

class QrCodeView;

class CShareDlg : public CDialog {
    Q_OBJECT

  public:
    // `addresses` as ReachableIPv4Addresses gives them; `port` 0 when not known yet (a
    // stopped server that takes any free port).
    CShareDlg(std::vector<std::string> addresses, uint16_t port, bool running,
              QWidget* parent = nullptr);

    const std::vector<std::string>& Urls() const { return urls; }
    // The address the code holds: the first one off this computer, or loopback when there
    // is none.
    const std::string& SharedUrl() const { return sharedUrl; }

    QrCodeView* qrView = nullptr;
    QLabel* reachLabel = nullptr;

  private:
    std::vector<std::string> urls;
    std::string sharedUrl;
};

}  // namespace orvane
