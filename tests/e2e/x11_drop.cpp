// x11-drop WINDOW [X Y] PATH: drops the file PATH onto the top-level window
// WINDOW at (X, Y) of its client area (its middle without them), as a file
// manager does, through the XDND protocol: enter, position, drop, and the
// file's URI handed over as text/uri-list when the target asks for it. The
// position is offered again every 0.2 s until the target accepts it, as a
// moving pointer would (a program under Wine may answer the first ones before
// it is ready). Exit status 0 once the target says it has finished, 1 when it
// did not accept within 10 s or did not finish within 60 s, 2 for wrong
// arguments or no display. WINDOW is a decimal or 0x-hex window id; DISPLAY
// says which server. Built for the host by the Windows build too: it is the
// Linux side of a drop onto a program under Wine.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

struct TAtoms {
    Atom Aware, Enter, Position, Reply, Drop, Finished, Selection, Copy, UriList, Targets;
};

void Send(Display* Server, Window Target, Atom Type, long L0, long L1, long L2, long L3, long L4) {
    XEvent Event{};
    Event.xclient.type = ClientMessage;
    Event.xclient.window = Target;
    Event.xclient.message_type = Type;
    Event.xclient.format = 32;
    Event.xclient.data.l[0] = L0;
    Event.xclient.data.l[1] = L1;
    Event.xclient.data.l[2] = L2;
    Event.xclient.data.l[3] = L3;
    Event.xclient.data.l[4] = L4;
    XSendEvent(Server, Target, False, NoEventMask, &Event);
    XFlush(Server);
}

// The URI of Path, its bytes outside the unreserved set percent-encoded.
std::string FileUri(const char* Path) {
    std::string Uri = "file://";
    for (const unsigned char* In = reinterpret_cast<const unsigned char*>(Path); *In; ++In) {
        if ((*In >= 'A' && *In <= 'Z') || (*In >= 'a' && *In <= 'z') ||
            (*In >= '0' && *In <= '9') || std::strchr("/-._~", *In) != nullptr) {
            Uri += static_cast<char>(*In);
        } else {
            char Escape[4];
            std::snprintf(Escape, sizeof Escape, "%%%02X", *In);
            Uri += Escape;
        }
    }
    return Uri + "\r\n";
}

// Hands the URI to a target that asks for it.
void Answer(Display* Server, const XSelectionRequestEvent& Request, const TAtoms& A,
            const std::string& Uri) {
    XEvent Reply{};
    Reply.xselection.type = SelectionNotify;
    Reply.xselection.requestor = Request.requestor;
    Reply.xselection.selection = Request.selection;
    Reply.xselection.target = Request.target;
    Reply.xselection.time = Request.time;
    Reply.xselection.property = None;
    const Atom Property = Request.property != None ? Request.property : Request.target;
    if (Request.target == A.UriList) {
        XChangeProperty(Server, Request.requestor, Property, A.UriList, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(Uri.data()),
                        static_cast<int>(Uri.size()));
        Reply.xselection.property = Property;
    } else if (Request.target == A.Targets) {
        const Atom Offered[] = {A.Targets, A.UriList};
        XChangeProperty(Server, Request.requestor, Property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(Offered), 2);
        Reply.xselection.property = Property;
    }
    XSendEvent(Server, Request.requestor, False, NoEventMask, &Reply);
    XFlush(Server);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: x11-drop WINDOW [X Y] PATH\n");
        return 2;
    }
    char* End = nullptr;
    const unsigned long Target = std::strtoul(argv[1], &End, 0);
    if (End == argv[1] || *End != '\0' || Target == 0) {
        std::fprintf(stderr, "x11-drop: not a window id: %s\n", argv[1]);
        return 2;
    }
    const std::string Uri = FileUri(argv[argc - 1]);

    Display* Server = XOpenDisplay(nullptr);
    if (Server == nullptr) {
        std::fprintf(stderr, "x11-drop: cannot open the display\n");
        return 2;
    }
    const TAtoms A{
        XInternAtom(Server, "XdndAware", False),     XInternAtom(Server, "XdndEnter", False),
        XInternAtom(Server, "XdndPosition", False),  XInternAtom(Server, "XdndStatus", False),
        XInternAtom(Server, "XdndDrop", False),      XInternAtom(Server, "XdndFinished", False),
        XInternAtom(Server, "XdndSelection", False), XInternAtom(Server, "XdndActionCopy", False),
        XInternAtom(Server, "text/uri-list", False), XInternAtom(Server, "TARGETS", False)};
    const Window Root = DefaultRootWindow(Server);
    const Window Source = XCreateSimpleWindow(Server, Root, 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(Server, A.Selection, Source, CurrentTime);

    int X = 0, Y = 0;
    if (argc == 5) {
        X = std::atoi(argv[2]);
        Y = std::atoi(argv[3]);
    } else {
        XWindowAttributes Attributes{};
        XGetWindowAttributes(Server, Target, &Attributes);
        X = Attributes.width / 2;
        Y = Attributes.height / 2;
    }
    int RootX = 0, RootY = 0;
    Window Child = 0;
    XTranslateCoordinates(Server, Target, Root, X, Y, &RootX, &RootY, &Child);
    const long Me = static_cast<long>(Source);
    const auto Offer = [&] {
        Send(Server, Target, A.Position, Me, 0, (static_cast<long>(RootX) << 16) | RootY,
             CurrentTime, static_cast<long>(A.Copy));
    };
    Send(Server, Target, A.Enter, Me, 5L << 24, static_cast<long>(A.UriList), 0, 0);
    Offer();

    using TClock = std::chrono::steady_clock;
    const auto Start = TClock::now();
    auto NextOffer = Start + std::chrono::milliseconds(200);
    bool Dropped = false;
    while (TClock::now() <
           Start + (Dropped ? std::chrono::seconds(60) : std::chrono::seconds(10))) {
        if (XPending(Server) == 0) {
            if (!Dropped && TClock::now() >= NextOffer) {
                Offer();
                NextOffer = TClock::now() + std::chrono::milliseconds(200);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        XEvent Event;
        XNextEvent(Server, &Event);
        if (Event.type == SelectionRequest) {
            Answer(Server, Event.xselectionrequest, A, Uri);
        } else if (Event.type == ClientMessage && Event.xclient.message_type == A.Reply &&
                   !Dropped && (Event.xclient.data.l[1] & 1) != 0) {
            Send(Server, Target, A.Drop, Me, 0, CurrentTime, 0, 0);
            Dropped = true;
        } else if (Event.type == ClientMessage && Event.xclient.message_type == A.Finished) {
            XCloseDisplay(Server);
            return 0;
        }
    }
    if (!Dropped)
        Send(Server, Target, XInternAtom(Server, "XdndLeave", False), Me, 0, 0, 0, 0);
    std::fprintf(stderr, "x11-drop: window 0x%lx %s\n", Target,
                 Dropped ? "did not finish the drop within 60 s"
                         : "did not accept the drop within 10 s");
    return 1;
}
