#pragma once
// Process-wide signal policy shared by the engine and the front-ends.

namespace orvane {

// A peer that closes early must never end the process: sendfile takes no MSG_NOSIGNAL.
void IgnoreBrokenPipes();

// The front-ends handle SIGINT, SIGTERM and SIGUSR1 on threads of their own; every engine
// thread calls this first so that those signals never interrupt a request.
void BlockFrontEndSignals();

}  // namespace orvane
