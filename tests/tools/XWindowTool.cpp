// qx_xwindow: what the window tests need of a running program's X11 window that xdotool
// cannot give. xdotool's "windowclose" destroys the window, which SDL takes for a lost
// display; "close" asks the window to close as a window manager's close button does, with a
// WM_DELETE_WINDOW client message, which SDL turns into a quit event. "capture" writes the
// window's pixels as the X server holds them to a PNG file (what the user sees, at any
// moment of the run, where "--make_screenshot" takes a frame count fixed at start).
//
//     qx_xwindow close <pid>
//     qx_xwindow capture <pid> <file.png>
//
// The window is the mapped top-level window whose _NET_WM_PID is pid and whose WM_PROTOCOLS
// hold WM_DELETE_WINDOW. Exit code 0 when done, 1 when the process has no such window, 2 for
// bad arguments, a missing display or a failed capture.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
/// Keeps the program alive through X errors (a window gone while the tree is searched, an image
/// that cannot be read): the call that caused one returns a failure instead.
int IgnoreError(Display*, XErrorEvent*)
{
    return 0;
}

/// The value of the CARDINAL property _NET_WM_PID of window, 0 without one.
unsigned long PidOf(Display* display, Window window, Atom pidAtom)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    unsigned long pid = 0;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining, &data) ==
            Success &&
        data && type == XA_CARDINAL && format == 32 && count == 1)
        pid = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return pid;
}

/// True when window takes WM_DELETE_WINDOW messages.
bool TakesDelete(Display* display, Window window, Atom deleteAtom)
{
    Atom* protocols = nullptr;
    int count = 0;
    bool takes = false;
    if (XGetWMProtocols(display, window, &protocols, &count))
        for (int i = 0; i < count; ++i)
            takes = takes || protocols[i] == deleteAtom;
    if (protocols)
        XFree(protocols);
    return takes;
}

/// The mapped window of process pid (searched below root, depth first) that takes
/// WM_DELETE_WINDOW; None when there is none.
Window FindWindow(Display* display, Window root, unsigned long pid, Atom pidAtom, Atom deleteAtom)
{
    Window rootReturn = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count))
        return None;
    Window found = None;
    for (unsigned int i = 0; i < count && found == None; ++i)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            PidOf(display, children[i], pidAtom) == pid && TakesDelete(display, children[i], deleteAtom))
            found = children[i];
        else
            found = FindWindow(display, children[i], pid, pidAtom, deleteAtom);
    }
    if (children)
        XFree(children);
    return found;
}

/// The shift that brings the lowest bit of mask to bit 0.
int ShiftOf(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1u))
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

/// The 8-bit value of the channel of pixel under mask.
uint8_t Channel(unsigned long pixel, unsigned long mask)
{
    const unsigned long max = mask >> ShiftOf(mask);
    return max ? uint8_t(((pixel & mask) >> ShiftOf(mask)) * 255u / max) : 0;
}

bool Close(Display* display, Window window, Atom protocolsAtom, Atom deleteAtom)
{
    XEvent event;
    std::memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocolsAtom;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(deleteAtom);
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XSync(display, False);
    return sent;
}

bool Capture(Display* display, Window window, const char* file)
{
    XSync(display, False);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.width <= 0 || attributes.height <= 0)
        return false;
    XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    std::vector<uint8_t> rgb(size_t(attributes.width) * size_t(attributes.height) * 3);
    size_t at = 0;
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
        {
            const unsigned long pixel = XGetPixel(image, x, y);
            rgb[at++] = Channel(pixel, image->red_mask);
            rgb[at++] = Channel(pixel, image->green_mask);
            rgb[at++] = Channel(pixel, image->blue_mask);
        }
    XDestroyImage(image);
    return stbi_write_png(file, attributes.width, attributes.height, 3, rgb.data(), attributes.width * 3) != 0;
}

int Usage()
{
    std::fprintf(stderr, "usage: qx_xwindow close <pid> | qx_xwindow capture <pid> <file.png>\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const bool close = std::strcmp(argv[1], "close") == 0 && argc == 3;
    const bool capture = std::strcmp(argv[1], "capture") == 0 && argc == 4;
    if (!close && !capture)
        return Usage();
    char* end = nullptr;
    errno = 0;
    const unsigned long pid = std::strtoul(argv[2], &end, 10);
    if (errno != 0 || end == argv[2] || *end != '\0' || pid == 0)
    {
        std::fprintf(stderr, "qx_xwindow: '%s' is no process id\n", argv[2]);
        return 2;
    }

    Display* display = XOpenDisplay(nullptr);
    if (!display)
    {
        std::fprintf(stderr, "qx_xwindow: no X display\n");
        return 2;
    }
    XSetErrorHandler(&IgnoreError);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const Atom protocolsAtom = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    const Window window = FindWindow(display, DefaultRootWindow(display), pid, pidAtom, deleteAtom);
    int result = 0;
    if (window == None)
    {
        std::fprintf(stderr, "qx_xwindow: process %lu has no mapped window that takes WM_DELETE_WINDOW\n", pid);
        result = 1;
    }
    else if (close && !Close(display, window, protocolsAtom, deleteAtom))
    {
        std::fprintf(stderr, "qx_xwindow: the close message to window 0x%lx was not sent\n", window);
        result = 2;
    }
    else if (capture && !Capture(display, window, argv[3]))
    {
        std::fprintf(stderr, "qx_xwindow: window 0x%lx could not be written to '%s'\n", window, argv[3]);
        result = 2;
    }
    XCloseDisplay(display);
    return result;
}
