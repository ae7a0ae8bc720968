/*
 * Sets the signal policy: SIGPIPE ignored process-wide, and SIGINT, SIGTERM and SIGUSR1 blocked or
 * unblocked per thread through one shared set.
 */
#include "platform/Signals.h"

#include <pthread.h>
#include <signal.h>

namespace orvane {

void IgnoreBrokenPipes() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

sigset_t FrontEndSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR1);
    return set;
}

void BlockFrontEndSignals() {
    const sigset_t set = FrontEndSignals();
    // Changes only the calling thread's mask; threads it creates later inherit it.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void UnblockFrontEndSignals() {
    const sigset_t set = FrontEndSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace orvane
