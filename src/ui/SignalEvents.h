#pragma once
// Lets other programs drive the window with signals: SIGUSR1 posts the start event, SIGTERM
// and SIGINT the stop-and-exit event. The handler only writes the signal's number to a pipe;
// the event loop reads it and posts the event, so nothing runs inside the handler.

#include <csignal>
#include <memory>

class QObject;
class QSocketNotifier;

namespace orvane {

class SignalEvents {
  public:
    // Installs the handlers; `receiver` gets the events. One instance at a time.
    explicit SignalEvents(QObject* receiver);
    // Puts the earlier handlers back.
    ~SignalEvents();

    SignalEvents(const SignalEvents&) = delete;
    SignalEvents& operator=(const SignalEvents&) = delete;

  private:
    void PostPendingEvents();

    QObject* receiver;
    int readHandle = -1;
    int writeHandle = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    struct sigaction previousUsr1 {};
    struct sigaction previousTerm {};
    struct sigaction previousInt {};
};

}  // namespace orvane
