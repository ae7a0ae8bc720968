/*
 * Turns SIGUSR1, SIGTERM and SIGINT into Qt events through a non-blocking pipe. The constructor
 * opens the pipe, publishes its write end in an atomic that the handler reads, and watches the
 * read end with a socket notifier. The handler writes one byte per signal. The notifier's slot
 * drains the pipe and posts one event per byte to the receiver. The destructor puts the earlier
 * handlers back before it clears the atomic and closes the pipe, so no handler of this code can
 * write to a closed handle.
 */
#include "ui/SignalEvents.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>

#include "platform/Signals.h"
#include "ui/CommandIds.h"

namespace orvane {
namespace {

std::atomic<int> signalPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads it");

extern "C" void WriteSignalToPipe(int number) {
    // write can change errno, so the handler restores it and the code it interrupted sees its own
    // value.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    const int handle = signalPipe.load(std::memory_order_relaxed);
    // A full pipe already holds events enough; losing this byte loses nothing that matters.
    if (handle >= 0) {
        [[maybe_unused]] const ssize_t written = write(handle, &byte, 1);
    }
    errno = savedErrno;
}

void Install(int number, struct sigaction& previous) {
    struct sigaction action {};
    action.sa_handler = WriteSignalToPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, &previous);
}

}  // namespace

SignalEvents::SignalEvents(QObject* receiver) : receiver(receiver) {
    int handles[2];
    // If the pipe cannot be made, no handler is installed and both handles stay -1, which makes
    // the destructor return at once.
    if (pipe2(handles, O_CLOEXEC | O_NONBLOCK) != 0) return;
    readHandle = handles[0];
    writeHandle = handles[1];
    signalPipe.store(writeHandle);

    notifier = std::make_unique<QSocketNotifier>(readHandle, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                     [this] { PostPendingEvents(); });
    Install(SIGUSR1, previousUsr1);
    Install(SIGTERM, previousTerm);
    Install(SIGINT, previousInt);
    // Engine threads block these signals; the thread that runs the window must take them.
    UnblockFrontEndSignals();
}

SignalEvents::~SignalEvents() {
    if (readHandle < 0) return;
    sigaction(SIGUSR1, &previousUsr1, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
    sigaction(SIGINT, &previousInt, nullptr);
    signalPipe.store(-1);
    notifier.reset();
    close(readHandle);
    close(writeHandle);
}

void SignalEvents::PostPendingEvents() {
    unsigned char numbers[64];
    ssize_t count;
    while ((count = read(readHandle, numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            // Only SIGUSR1 starts the server; every other byte, from SIGTERM or SIGINT, asks to
            // stop and exit.
            const auto type = numbers[i] == SIGUSR1 ? WM_APP_STARTSERVER : WM_APP_STOPANDEXIT;
            QCoreApplication::postEvent(receiver, new QEvent(type));
        }
    }
}

}  // namespace orvane
