// Asks an X11 window to close the way a window manager does: a WM_DELETE_WINDOW message,
// which the program answers with its normal close (xdotool's windowclose destroys instead).
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WINDOW-ID\n", argv[0]);
        return 2;
    }
    Display *Dpy = XOpenDisplay(nullptr);
    if (Dpy == nullptr) {
        std::fprintf(stderr, "cannot open display\n");
        return 1;
    }
    const Window Target = std::strtoul(argv[1], nullptr, 0);
    XEvent Event = {};
    Event.xclient.type = ClientMessage;
    Event.xclient.window = Target;
    Event.xclient.message_type = XInternAtom(Dpy, "WM_PROTOCOLS", False);
    Event.xclient.format = 32;
    Event.xclient.data.l[0] = static_cast<long>(XInternAtom(Dpy, "WM_DELETE_WINDOW", False));
    Event.xclient.data.l[1] = CurrentTime;
    const Status Sent = XSendEvent(Dpy, Target, False, NoEventMask, &Event);
    XSync(Dpy, False);
    XCloseDisplay(Dpy);
    return Sent != 0 ? 0 : 1;
}
