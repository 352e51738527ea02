// x11-close WINDOW: asks a top-level window to close the way a window
// manager's close box does, by sending it WM_PROTOCOLS / WM_DELETE_WINDOW.
// (xdotool's windowclose destroys the window instead, which no program
// survives gracefully.) WINDOW is a decimal or 0x-hex window id; DISPLAY says
// which server.

#include <cstdio>
#include <cstdlib>

#include <X11/Xlib.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: x11-close WINDOW\n");
        return 2;
    }
    char* End = nullptr;
    const unsigned long Target = std::strtoul(argv[1], &End, 0);
    if (End == argv[1] || *End != '\0' || Target == 0) {
        std::fprintf(stderr, "x11-close: not a window id: %s\n", argv[1]);
        return 2;
    }
    Display* Server = XOpenDisplay(nullptr);
    if (Server == nullptr) {
        std::fprintf(stderr, "x11-close: cannot open the display\n");
        return 1;
    }
    XEvent Event{};
    Event.xclient.type = ClientMessage;
    Event.xclient.window = Target;
    Event.xclient.message_type = XInternAtom(Server, "WM_PROTOCOLS", False);
    Event.xclient.format = 32;
    Event.xclient.data.l[0] = static_cast<long>(XInternAtom(Server, "WM_DELETE_WINDOW", False));
    Event.xclient.data.l[1] = CurrentTime;
    const Status Sent = XSendEvent(Server, Target, False, NoEventMask, &Event);
    XSync(Server, False);
    XCloseDisplay(Server);
    return Sent != 0 ? 0 : 1;
}
