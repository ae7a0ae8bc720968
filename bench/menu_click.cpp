// How long a click on a menu takes to open it, seen from outside the program as a user
// would: synthetic clicks through the X server's XTest extension, timed until the X server
// maps the menu's pop-up window.
//
//   menu_click X Y INTERVAL_MS SECONDS
//
// Clicks at screen position X,Y every INTERVAL_MS for SECONDS, closes each menu with Escape,
// and prints key=value lines: clicks, opened, median_ms, p90_ms, max_ms.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Waits for a window of the given event type (MapNotify or UnmapNotify) to appear on the
// root window; false after `limitMs`.
bool WaitFor(Display* display, int type, double limitMs) {
    const auto start = Clock::now();
    while (MsSince(start) < limitMs) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == type) return true;
        }
        pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
        poll(&descriptor, 1, 5);
    }
    return false;
}

double At(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: menu_click X Y INTERVAL_MS SECONDS\n");
        return 2;
    }
    const int x = std::atoi(argv[1]);
    const int y = std::atoi(argv[2]);
    const auto interval = std::chrono::milliseconds(std::atoi(argv[3]));
    const auto length = std::chrono::seconds(std::atoi(argv[4]));

    Display* display = XOpenDisplay(nullptr);
    int eventBase, errorBase, major, minor;
    if (!display || !XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        std::fprintf(stderr, "menu_click: no X display with XTest\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    const KeyCode escape = XKeysymToKeycode(display, XK_Escape);

    std::vector<double> openMs;
    int clicks = 0;
    const auto end = Clock::now() + length;
    for (auto next = Clock::now(); next < end; next += interval) {
        std::this_thread::sleep_until(next);
        XSync(display, True);  // forget what was mapped before this click
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
        const auto clicked = Clock::now();
        ++clicks;
        if (WaitFor(display, MapNotify, 2000)) openMs.push_back(MsSince(clicked));
        XTestFakeKeyEvent(display, escape, True, CurrentTime);
        XTestFakeKeyEvent(display, escape, False, CurrentTime);
        XFlush(display);
        WaitFor(display, UnmapNotify, 2000);
        if (Clock::now() > next + interval) next = Clock::now() - interval;  // fell behind: skip
    }
    XCloseDisplay(display);

    std::printf("clicks=%d\nopened=%zu\nmedian_ms=%.2f\np90_ms=%.2f\nmax_ms=%.2f\n", clicks,
                openMs.size(), At(openMs, 0.5), At(openMs, 0.9), At(openMs, 1.0));
    return 0;
}
