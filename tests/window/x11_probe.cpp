// Test helper for the window tests under Xvfb: finds a top-level window by title and reports its
// size and class, and asks a window to close the way a window manager does (WM_DELETE_WINDOW).
//   x11_probe wait "Duskmere" 20000   -> "<id> <width> <height> <class>"
//   x11_probe close <id>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

Window find(Display* d, Window w, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        const bool match = title == name;
        XFree(name);
        if (match) return w;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) found = find(d, children[i], title);
    if (children) XFree(children);
    return found;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    const std::string cmd = argv[1];
    if (cmd == "wait" && argc >= 4) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[3]));
        while (std::chrono::steady_clock::now() < deadline) {
            if (Window w = find(d, DefaultRootWindow(d), argv[2])) {
                XWindowAttributes a{};
                XGetWindowAttributes(d, w, &a);
                XClassHint hint{};
                std::string cls = "-";
                if (XGetClassHint(d, w, &hint)) {
                    cls = hint.res_class ? hint.res_class : "-";
                    if (hint.res_name) XFree(hint.res_name);
                    if (hint.res_class) XFree(hint.res_class);
                }
                std::printf("%lu %d %d %s\n", w, a.width, a.height, cls.c_str());
                XCloseDisplay(d);
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::fprintf(stderr, "no window titled %s\n", argv[2]);
        XCloseDisplay(d);
        return 1;
    }
    if (cmd == "close") {
        const Window w = std::strtoul(argv[2], nullptr, 10);
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, w, False, NoEventMask, &ev);
        XFlush(d);
        XCloseDisplay(d);
        return 0;
    }
    XCloseDisplay(d);
    return 2;
}
