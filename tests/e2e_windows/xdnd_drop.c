/* Drops a file onto a window as a file manager does, through the X drag and
 * drop protocol (XDND): the file's URI is offered as text/uri-list over the
 * middle of the window, and dropped once the window accepts it.
 *
 *   xdnd-drop WINDOW PATH
 *
 * Exit status 0 when the window took the drop and said it was done, 1 when
 * it refused it or did not answer within ten seconds, 2 for wrong
 * arguments or no display. Built for the host, not for Windows: it is the
 * Linux side of a drop onto a program under Wine. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

static Display* D;
static Atom XdndEnter, XdndPosition, XdndStatus, XdndDrop, XdndFinished, XdndSelection, XdndActionCopy, XdndUriList;

static void Send(Window Target, Atom Type, long L0, long L1, long L2, long L3, long L4) {
    XEvent Event;
    memset(&Event, 0, sizeof Event);
    Event.xclient.type = ClientMessage;
    Event.xclient.window = Target;
    Event.xclient.message_type = Type;
    Event.xclient.format = 32;
    Event.xclient.data.l[0] = L0;
    Event.xclient.data.l[1] = L1;
    Event.xclient.data.l[2] = L2;
    Event.xclient.data.l[3] = L3;
    Event.xclient.data.l[4] = L4;
    XSendEvent(D, Target, False, NoEventMask, &Event);
    XFlush(D);
}

/* The URI of Path, its bytes outside the unreserved set percent-encoded. */
static char* FileUri(const char* Path) {
    char* Uri = malloc(strlen(Path) * 3 + 16);
    char* Out = Uri;
    Out += sprintf(Out, "file://");
    for (const unsigned char* In = (const unsigned char*)Path; *In; ++In) {
        if ((*In >= 'A' && *In <= 'Z') || (*In >= 'a' && *In <= 'z') || (*In >= '0' && *In <= '9') ||
            strchr("/-._~", *In))
            *Out++ = (char)*In;
        else
            Out += sprintf(Out, "%%%02X", *In);
    }
    strcpy(Out, "\r\n");
    return Uri;
}

static double Now(void) {
    struct timespec T;
    clock_gettime(CLOCK_MONOTONIC, &T);
    return (double)T.tv_sec + (double)T.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: xdnd-drop WINDOW PATH\n");
        return 2;
    }
    D = XOpenDisplay(NULL);
    if (D == NULL) {
        fprintf(stderr, "xdnd-drop: cannot open the display\n");
        return 2;
    }
    const Window Target = (Window)strtoul(argv[1], NULL, 0);
    char* Uri = FileUri(argv[2]);
    XdndEnter = XInternAtom(D, "XdndEnter", False);
    XdndPosition = XInternAtom(D, "XdndPosition", False);
    XdndStatus = XInternAtom(D, "XdndStatus", False);
    XdndDrop = XInternAtom(D, "XdndDrop", False);
    XdndFinished = XInternAtom(D, "XdndFinished", False);
    XdndSelection = XInternAtom(D, "XdndSelection", False);
    XdndActionCopy = XInternAtom(D, "XdndActionCopy", False);
    XdndUriList = XInternAtom(D, "text/uri-list", False);

    const Window Root = DefaultRootWindow(D);
    const Window Source = XCreateSimpleWindow(D, Root, 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(D, XdndSelection, Source, CurrentTime);

    XWindowAttributes Attributes;
    XGetWindowAttributes(D, Target, &Attributes);
    int X = 0, Y = 0;
    Window Child;
    XTranslateCoordinates(D, Target, Root, Attributes.width / 2, Attributes.height / 2, &X, &Y,
                          &Child);

    Send(Target, XdndEnter, (long)Source, 5L << 24, (long)XdndUriList, None, None);
    Send(Target, XdndPosition, (long)Source, 0, ((long)X << 16) | Y, CurrentTime, (long)XdndActionCopy);
    int Dropped = 0;
    const double Deadline = Now() + 10;
    double NextPosition = Now() + 0.2;
    while (Now() < Deadline) {
        while (XPending(D)) {
            XEvent Event;
            XNextEvent(D, &Event);
            if (Event.type == SelectionRequest) {
                const XSelectionRequestEvent* Request = &Event.xselectionrequest;
                XEvent Reply;
                memset(&Reply, 0, sizeof Reply);
                Reply.xselection.type = SelectionNotify;
                Reply.xselection.requestor = Request->requestor;
                Reply.xselection.selection = Request->selection;
                Reply.xselection.target = Request->target;
                Reply.xselection.time = Request->time;
                Reply.xselection.property = None;
                if (Request->target == XdndUriList) {
                    XChangeProperty(D, Request->requestor, Request->property, XdndUriList, 8,
                                    PropModeReplace, (const unsigned char*)Uri, (int)strlen(Uri));
                    Reply.xselection.property = Request->property;
                }
                XSendEvent(D, Request->requestor, False, NoEventMask, &Reply);
                XFlush(D);
            } else if (Event.type == ClientMessage && Event.xclient.message_type == XdndStatus &&
                       !Dropped) {
                if (Event.xclient.data.l[1] & 1) {
                    Send(Target, XdndDrop, (long)Source, 0, CurrentTime, 0, 0);
                    Dropped = 1;
                }
            } else if (Event.type == ClientMessage && Event.xclient.message_type == XdndFinished) {
                return Dropped ? 0 : 1;
            }
        }
        /* A window that has not accepted yet is asked again, as a moving
         * pointer would ask it. */
        if (!Dropped && Now() >= NextPosition) {
            Send(Target, XdndPosition, (long)Source, 0, ((long)X << 16) | Y, CurrentTime,
                 (long)XdndActionCopy);
            NextPosition = Now() + 0.2;
        }
        fd_set Read;
        FD_ZERO(&Read);
        FD_SET(ConnectionNumber(D), &Read);
        struct timeval Wait = {0, 50000};
        select(ConnectionNumber(D) + 1, &Read, NULL, NULL, &Wait);
    }
    fprintf(stderr, "xdnd-drop: window 0x%lx %s\n", (unsigned long)Target,
            Dropped ? "did not finish the drop" : "did not accept the drop");
    return 1;
}
