// Test support for input that goes through the X server, as a user's does: key presses and the window manager's
// close sent to a window, pointer moves, and a wait until the server has handled what was sent (its events
// then wait on the application's X connection). Include it after the test framework: Xlib's None macro would
// clash with a name of gtest's.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace xinput {

inline Display* xDisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

// The server has handled what was sent: its events wait on the connection.
inline void sync() { XSync(xDisplay(), False); }

// Sends key presses of the (lower-case) letters to the widget's window, times over. The pointer stays where
// it is.
inline void sendKeys(GtkWidget* widget, const std::string& letters, int times = 1) {
    Display* display = xDisplay();
    XKeyEvent key = {};
    key.type = KeyPress;
    key.display = display;
    key.window = GDK_WINDOW_XID(gtk_widget_get_window(widget));
    key.root = DefaultRootWindow(display);
    key.time = CurrentTime;
    key.same_screen = True;
    for (int i = 0; i < times; i++) {
        for (char letter : letters) {
            key.keycode = XKeysymToKeycode(display, gdk_unicode_to_keyval(static_cast<guint32>(letter)));
            XEvent event = {};
            event.xkey = key;
            XSendEvent(display, key.window, True, KeyPressMask, &event);
        }
    }
    sync();
}

// Sends the window manager's close (WM_DELETE_WINDOW) of a top-level window.
inline void sendClose(GtkWidget* window) {
    Display* display = xDisplay();
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = GDK_WINDOW_XID(gtk_widget_get_window(window));
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    sync();
}

// Moves the pointer to (x, y) of the widget's window: the server reports it as the user's move.
inline void movePointer(GtkWidget* widget, int x, int y) {
    XWarpPointer(xDisplay(), 0, GDK_WINDOW_XID(gtk_widget_get_window(widget)), 0, 0, 0, 0, x, y);
    sync();
}

}  // namespace xinput
