#pragma once
// Process-wide signal policy shared by the engine and the front-ends.

#include <signal.h>

namespace orvane {

// A peer that closes early must never end the process: sendfile takes no MSG_NOSIGNAL.
void IgnoreBrokenPipes();

// The signals the front-ends handle on threads of their own: SIGINT, SIGTERM and SIGUSR1.
sigset_t FrontEndSignals();
// Every engine thread calls this first so that those signals never interrupt a request.
void BlockFrontEndSignals();
// For the one thread that takes them.
void UnblockFrontEndSignals();

}  // namespace orvane
