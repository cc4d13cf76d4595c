/*
 * Lets tests inspect and close X11 top-level windows from outside the program, through Xlib. One
 * Display connection, opened in the constructor and closed in the destructor, serves every query.
 * A process-wide error handler swallows server errors, so a query on a window that vanished
 * returns its empty result (0, an empty list or an invalid QSize) instead of ending the process.
 * Callers should check isOpen() first, since the queries use the display unchecked.
 */
#include "tests/app/x11windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace Travine::Testing {

namespace {

// Windows may vanish between listing and querying them; such errors are expected.
int ignoreXErrors(Display *, XErrorEvent *)
{
    // Returning 0 lets Xlib carry on; the default handler would print the error and exit.
    return 0;
}

QString windowTitle(Display *display, Window window)
{
    char *name = nullptr;
    // XFetchName fails or yields a null name when the window has no WM_NAME. The empty title then
    // matches only a search for an empty title.
    if (!XFetchName(display, window, &name) || !name)
        return QString();
    const QString title = QString::fromLocal8Bit(name);
    // Xlib allocated the name, so it is freed with XFree after it has been copied into the
    // QString.
    XFree(name);
    return title;
}

} // namespace

// With nullptr, XOpenDisplay uses the DISPLAY environment variable. It returns null when no server
// is reachable, and isOpen() reports that.
X11Windows::X11Windows() : display(XOpenDisplay(nullptr))
{
    // The handler is global to the process and stays installed after this object is destroyed.
    XSetErrorHandler(ignoreXErrors);
}

X11Windows::~X11Windows()
{
    if (display)
        XCloseDisplay(display);
}

QList<quint64> X11Windows::viewableWindows(const QString &title)
{
    QList<quint64> found;
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    // Lists only the root window's direct children, in stacking order from bottom to top.
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return found;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // Children whose attributes can no longer be read are skipped. Viewable means the window
        // is mapped and all its ancestors are mapped too.
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            windowTitle(display, children[i]) == title)
            found.append(children[i]);
    }
    if (children)
        XFree(children);
    return found;
}

quint64 X11Windows::focusedWindow()
{
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    // PointerRoot is reported as 0, the same as None.
    return focus == PointerRoot ? 0 : focus;
}

qint64 X11Windows::processId(quint64 window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    const Atom property = XInternAtom(display, "_NET_WM_PID", False);
    // Asks for one 32-bit CARDINAL item starting at offset 0, without deleting the property.
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &remaining, &data) != Success ||
        !data)
        return 0;
    // On the client side, Xlib returns format-32 data as an array of long, hence the unsigned long
    // read.
    const qint64 pid = (format == 32 && count == 1) ? qint64(*reinterpret_cast<unsigned long *>(data)) : 0;
    XFree(data);
    return pid;
}

QSize X11Windows::size(quint64 window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return QSize();
    return QSize(attributes.width, attributes.height);
}

QSize X11Windows::minimumSize(quint64 window)
{
    XSizeHints hints;
    long supplied = 0;
    // Without the PMinSize flag the min fields are unset, so an invalid QSize (-1 by -1) is
    // returned.
    if (!XGetWMNormalHints(display, window, &hints, &supplied) || !(hints.flags & PMinSize))
        return QSize();
    return QSize(hints.min_width, hints.min_height);
}

QSize X11Windows::maximumSize(quint64 window)
{
    XSizeHints hints;
    long supplied = 0;
    if (!XGetWMNormalHints(display, window, &hints, &supplied) || !(hints.flags & PMaxSize))
        return QSize();
    return QSize(hints.max_width, hints.max_height);
}

void X11Windows::requestClose(quint64 window)
{
    // The ICCCM close request is a WM_PROTOCOLS client message whose first long is
    // WM_DELETE_WINDOW. Zero-initialising the event clears every other field.
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    // Xlib buffers requests, so the flush sends the message now rather than at the next blocking
    // call.
    XFlush(display);
}

} // namespace Travine::Testing
