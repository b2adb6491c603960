#include "support/x_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace test_support {

namespace {

// Turns the server's error reports into a failed read instead of an exit.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

int ChannelShift(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1ul)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// The largest viewable top-level window and its place on the screen,
// clipped to the screen; 0 when none shows.
Window FindLargestWindow(Display* display, int& x, int& y, int& w, int& h)
{
    const Window root = DefaultRootWindow(display);
    Window rootReturn = 0, parent = 0, *children = nullptr, best = 0;
    unsigned count = 0;
    x = y = w = h = 0;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count)) return 0;
    XWindowAttributes r;
    XGetWindowAttributes(display, root, &r);
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable) continue;
        if (a.width * a.height <= w * h) continue;
        const int x0 = a.x < 0 ? 0 : a.x, y0 = a.y < 0 ? 0 : a.y;
        const int x1 = a.x + a.width > r.width ? r.width : a.x + a.width;
        const int y1 = a.y + a.height > r.height ? r.height : a.y + a.height;
        if (x1 <= x0 || y1 <= y0) continue;
        x = x0, y = y0, w = x1 - x0, h = y1 - y0;
        best = children[i];
    }
    if (children) XFree(children);
    return best;
}

}  // namespace

ScreenImage GrabLargestWindow(std::string& error)
{
    ScreenImage image;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        error = "no X display";
        return image;
    }
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    const Window root = DefaultRootWindow(display);
    int bestX = 0, bestY = 0, bestW = 0, bestH = 0;
    FindLargestWindow(display, bestX, bestY, bestW, bestH);
    if (bestW <= 0) {
        error = "no window is shown";
    } else if (XImage* shot = XGetImage(display, root, bestX, bestY, unsigned(bestW), unsigned(bestH), AllPlanes,
                                        ZPixmap)) {
        const int rs = ChannelShift(shot->red_mask), gs = ChannelShift(shot->green_mask),
                  bs = ChannelShift(shot->blue_mask);
        image.width = bestW;
        image.height = bestH;
        image.rgb.resize(size_t(bestW) * size_t(bestH) * 3);
        for (int y = 0; y < bestH; ++y)
            for (int x = 0; x < bestW; ++x) {
                const unsigned long p = XGetPixel(shot, x, y);
                char* out = &image.rgb[(size_t(y) * size_t(bestW) + size_t(x)) * 3];
                out[0] = char((p & shot->red_mask) >> rs);
                out[1] = char((p & shot->green_mask) >> gs);
                out[2] = char((p & shot->blue_mask) >> bs);
            }
        XDestroyImage(shot);
    } else {
        error = "the server gave no image of the window";
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return image;
}

bool TapKeysOnLargestWindow(const std::vector<std::string>& keys, std::string& error)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        error = "no X display";
        return false;
    }
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    int event = 0, errorBase = 0, major = 0, minor = 0, x = 0, y = 0, w = 0, h = 0;
    const Window window = FindLargestWindow(display, x, y, w, h);
    bool ok = false;
    if (!XTestQueryExtension(display, &event, &errorBase, &major, &minor)) {
        error = "the X server has no test extension";
    } else if (!window) {
        error = "no window is shown";
    } else {
        XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
        ok = true;
        for (const std::string& key : keys) {
            const KeySym symbol = XStringToKeysym(key.c_str());
            const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
            if (!code) {
                error = "no key " + key;
                ok = false;
                break;
            }
            XTestFakeKeyEvent(display, code, True, CurrentTime);
            XTestFakeKeyEvent(display, code, False, 30);  // let go 30 ms later
        }
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return ok;
}

bool ResizeLargestWindow(int width, int height, std::string& error)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        error = "no X display";
        return false;
    }
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    int x = 0, y = 0, w = 0, h = 0;
    const Window window = FindLargestWindow(display, x, y, w, h);
    if (window) {
        XResizeWindow(display, window, unsigned(width), unsigned(height));
    } else {
        error = "no window is shown";
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return window != 0;
}

}  // namespace test_support
