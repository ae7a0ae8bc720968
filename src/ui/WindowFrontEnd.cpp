/*
 * Builds the application with broken pipes ignored and runs it; a failed initialisation returns 1.
 */
#include "ui/WindowFrontEnd.h"

#include "platform/Signals.h"
#include "ui/CServerApp.h"

namespace orvane {

int RunWindowFrontEnd(int argc, char** argv, bool startAtOnce) {
    IgnoreBrokenPipes();
    CServerApp app(argc, argv, {}, startAtOnce);
    if (!app.InitInstance()) return 1;
    return app.Run();
}

}  // namespace orvane
