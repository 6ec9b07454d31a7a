// The main window's close kept while an open sequence blocks the main loop (app/gtk/gtkCloseRequest), under a
// real X display: events sent through the X server while busy are read a bounded number at a time, a close of
// the main window among them is kept, and every other event reaches the window afterwards in its order.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/gtk/gtkCloseRequest.h"
#include "tests/app/gui/guiTestSupport.h"

// Xlib after the test framework: its None macro would clash with a name of gtest's.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace {

// A shown top-level window that writes the letter of every key pressed on it into typed.
class cWatchedWindow {
public:
    GtkWidget* window = nullptr;
    std::string typed;
    int deletes = 0;  // delete events that reached the window (not kept by the watch)

    cWatchedWindow() {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 200, 100);
        g_signal_connect(window, "key-press-event", G_CALLBACK(keyPressed), this);
        g_signal_connect(window, "delete-event", G_CALLBACK(deleted), this);
        gtk_widget_show(window);
        while (!gtk_widget_get_mapped(window)) gtk_main_iteration();
        settle();
        gtkWatchCloseRequests(window);
    }
    cWatchedWindow(const cWatchedWindow&) = delete;
    cWatchedWindow& operator=(const cWatchedWindow&) = delete;
    ~cWatchedWindow() {
        gtkSetWindowBusy(false);
        gtkStopWatchingCloseRequests();
        gtk_widget_destroy(window);
        settle();
    }

    // Sends key presses of the letters through the X server (the events wait on the X connection).
    void sendKeys(const std::string& letters, int times = 1) {
        for (int i = 0; i < times; i++) {
            for (char letter : letters) {
                gdk_test_simulate_key(gtk_widget_get_window(window), -1, -1, gdk_unicode_to_keyval(letter),
                                      static_cast<GdkModifierType>(0), GDK_KEY_PRESS);
            }
        }
        sync();
    }

    // Puts key presses of the letters straight into GDK's own queue, as events it read before the main loop
    // was blocked and has not handed out yet.
    void queueKeys(const std::string& letters, int times = 1) {
        GdkDisplay* display = gdk_display_get_default();
        GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
        for (int i = 0; i < times; i++) {
            for (char letter : letters) {
                GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
                event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
                event->key.keyval = gdk_unicode_to_keyval(letter);
                event->key.time = GDK_CURRENT_TIME;
                gdk_event_set_device(event, keyboard);
                gdk_display_put_event(display, event);
                gdk_event_free(event);
            }
        }
    }

    // Sends the window manager's close of the window through the X server.
    void sendClose() {
        Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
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

    // Runs the main loop until it has nothing left to do.
    static void settle() {
        for (int round = 0; round < 3; round++) {
            sync();
            while (gtk_events_pending()) gtk_main_iteration();
        }
    }

private:
    // The server has handled what was sent: its events wait on the connection.
    static void sync() { XSync(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), False); }

    static gboolean keyPressed(GtkWidget*, GdkEventKey* event, gpointer data) {
        gunichar letter = gdk_keyval_to_unicode(event->keyval);
        if (letter) static_cast<cWatchedWindow*>(data)->typed += static_cast<char>(letter);
        return TRUE;
    }
    static gboolean deleted(GtkWidget*, GdkEvent*, gpointer data) {
        static_cast<cWatchedWindow*>(data)->deletes++;
        return TRUE;  // the window stays
    }
};

class CloseRequestGui : public ::testing::Test {
protected:
    void SetUp() override {
        // Core input events, as the keys sent through the server are: without XInput 2, GDK translates them.
        gdk_disable_multidevice();
        if (!guitest::startGtk()) GTEST_SKIP() << "no X display";
    }
};

}  // namespace

// Keys typed while busy, before and after a check, reach the window in their order once busy ends; the close
// among them is kept, not delivered.
TEST_F(CloseRequestGui, EventsReadWhileBusyComeBackInTheirOrder) {
    cWatchedWindow watched;
    gtkSetWindowBusy(true);
    watched.sendKeys("abc");
    EXPECT_FALSE(gtkCloseRequested());
    watched.sendKeys("de");
    watched.sendClose();
    watched.sendKeys("fg");
    EXPECT_TRUE(gtkCloseRequested());
    EXPECT_TRUE(gtkCloseRequested());  // kept until the window is closed
    EXPECT_EQ(watched.typed, "");      // nothing was handed out while busy
    gtkSetWindowBusy(false);
    cWatchedWindow::settle();
    EXPECT_EQ(watched.typed, "abcdefg");
    EXPECT_EQ(watched.deletes, 0);
}

// Events held by one check and events GDK read meanwhile are handed back together, the held ones first, also
// when an alert (a nested main loop) runs while busy.
TEST_F(CloseRequestGui, HandingBackBeforeANestedLoopKeepsTheOrder) {
    cWatchedWindow watched;
    gtkSetWindowBusy(true);
    watched.sendKeys("ab");
    EXPECT_FALSE(gtkCloseRequested());
    watched.sendKeys("cd");
    gtkHandBackEvents();  // as before an alert runs its own loop
    cWatchedWindow::settle();
    EXPECT_EQ(watched.typed, "abcd");
    watched.sendKeys("ef");
    EXPECT_FALSE(gtkCloseRequested());
    gtkSetWindowBusy(false);
    cWatchedWindow::settle();
    EXPECT_EQ(watched.typed, "abcdef");
}

// However many events wait, one check reads a bounded number of them: a close behind a long run of key
// presses is found only by later checks, and every key still arrives, in order.
TEST_F(CloseRequestGui, EachCheckReadsABoundedNumberOfEvents) {
    cWatchedWindow watched;
    gtkSetWindowBusy(true);
    const int rounds = 400;  // 2,000 key presses
    watched.sendKeys("vwxyz", rounds);
    watched.sendClose();
    EXPECT_FALSE(gtkCloseRequested());
    int checks = 1;
    while (!gtkCloseRequested() && checks < 100) checks++;
    EXPECT_GT(checks, 1);
    EXPECT_LT(checks, 100);
    gtkSetWindowBusy(false);
    cWatchedWindow::settle();
    std::string expected;
    for (int i = 0; i < rounds; i++) expected += "vwxyz";
    EXPECT_EQ(watched.typed, expected);
    EXPECT_EQ(watched.deletes, 0);
}

// Events that GDK already held when the open began come first; when one check does not take them all, the
// rest stay behind the ones it took.
TEST_F(CloseRequestGui, EventsGdkHeldBeforeComeFirst) {
    cWatchedWindow watched;
    const int rounds = 100;  // 500 key presses, more than a check reads
    watched.queueKeys("abcde", rounds);
    gtkSetWindowBusy(true);
    watched.sendKeys("fg");
    EXPECT_FALSE(gtkCloseRequested());
    gtkSetWindowBusy(false);
    cWatchedWindow::settle();
    std::string expected;
    for (int i = 0; i < rounds; i++) expected += "abcde";
    EXPECT_EQ(watched.typed, expected + "fg");
}

// Outside an open sequence the close is the window's own: nothing is kept or read ahead.
TEST_F(CloseRequestGui, CloseWhileIdleReachesTheWindow) {
    cWatchedWindow watched;
    watched.sendKeys("a");
    watched.sendClose();
    EXPECT_FALSE(gtkCloseRequested());
    cWatchedWindow::settle();
    EXPECT_EQ(watched.typed, "a");
    EXPECT_EQ(watched.deletes, 1);
}
