// The main window's close kept while an open sequence blocks the main loop (app/gtk/gtkCloseRequest), under a
// real X display: events sent through the X server while busy are read a bounded number at a time, a close of
// the main window among them is kept, and every other event reaches the window afterwards in its order, a
// pointer motion that GDK keeps back at the tail of its queue too.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/gtk/gtkCloseRequest.h"
#include "tests/app/gui/guiTestSupport.h"
#include "tests/app/gui/xInputSupport.h"

namespace {

// A shown top-level window that writes the letter of every key pressed on it into typed, and every event it
// receives into events: a key as its letter, a pointer motion as its x in parentheses.
class cWatchedWindow {
public:
    GtkWidget* window = nullptr;
    std::string typed;
    std::string events;
    int received = 0;  // keys and motions
    int deletes = 0;  // delete events that reached the window (not kept by the watch)

    cWatchedWindow() {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 200, 100);
        gtk_widget_add_events(window, GDK_POINTER_MOTION_MASK);
        g_signal_connect(window, "key-press-event", G_CALLBACK(keyPressed), this);
        g_signal_connect(window, "motion-notify-event", G_CALLBACK(moved), this);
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
    void sendKeys(const std::string& letters, int times = 1) { xinput::sendKeys(window, letters, times); }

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

    // Puts a pointer motion to x straight into GDK's own queue, at its tail: GDK hands it out once another
    // event follows it or a frame begins, and asks for no frame itself.
    void queueMotion(int x) {
        GdkDisplay* display = gdk_display_get_default();
        GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
        event->motion.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
        event->motion.x = x;
        event->motion.y = 50;
        event->motion.time = GDK_CURRENT_TIME;
        gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
        gdk_display_put_event(display, event);
        gdk_event_free(event);
    }

    // Sends the window manager's close of the window through the X server.
    void sendClose() { xinput::sendClose(window); }

    // Runs the main loop until it has nothing left to do.
    static void settle() {
        for (int round = 0; round < 3; round++) {
            xinput::sync();
            while (gtk_events_pending()) gtk_main_iteration();
        }
    }

    // Runs the main loop until count keys and motions have arrived in all, or seconds have passed.
    void runUntilEvents(int count, double seconds) {
        gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC);
        while (received < count && g_get_monotonic_time() < end) {
            if (!gtk_main_iteration_do(FALSE)) g_usleep(1000);
        }
    }

private:
    static gboolean keyPressed(GtkWidget*, GdkEventKey* event, gpointer data) {
        cWatchedWindow* watched = static_cast<cWatchedWindow*>(data);
        gunichar letter = gdk_keyval_to_unicode(event->keyval);
        if (letter) {
            watched->typed += static_cast<char>(letter);
            watched->events += static_cast<char>(letter);
        }
        watched->received++;
        return TRUE;
    }
    static gboolean moved(GtkWidget*, GdkEventMotion* event, gpointer data) {
        cWatchedWindow* watched = static_cast<cWatchedWindow*>(data);
        watched->events += "(" + std::to_string(static_cast<int>(event->x)) + ")";
        watched->received++;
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

// Closing the main window forgets the kept close: when the window stays (its delete handler keeps it here), the
// next open starts with no close asked for, and a close during it is kept again.
TEST_F(CloseRequestGui, ClosingTheWindowForgetsTheKeptClose) {
    cWatchedWindow watched;
    gtkSetWindowBusy(true);
    watched.sendClose();
    ASSERT_TRUE(gtkCloseRequested());
    gtkCloseMainWindow();  // as the open sequence does at its end, still busy
    gtkSetWindowBusy(false);
    cWatchedWindow::settle();
    EXPECT_EQ(watched.deletes, 1);  // the close reached the window
    gtkSetWindowBusy(true);         // the next open
    EXPECT_FALSE(gtkCloseRequested());
    watched.sendClose();
    EXPECT_TRUE(gtkCloseRequested());
    gtkSetWindowBusy(false);
    cWatchedWindow::settle();
    EXPECT_EQ(watched.deletes, 1);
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

// GDK keeps a pointer motion that came last back, to merge it with the next one, and hands it out only once
// another event follows it or the next frame begins. Held events still come back before it: a motion, a key
// and a motion sent while busy (the first two held by a check, the last left in GDK) arrive in that order.
TEST_F(CloseRequestGui, AMotionThatCameLastFollowsTheHeldEvents) {
    cWatchedWindow watched;
    xinput::movePointer(watched.window, 50, 50);  // the pointer enters the window
    cWatchedWindow::settle();
    watched.events.clear();
    watched.received = 0;
    gtkSetWindowBusy(true);
    xinput::movePointer(watched.window, 100, 50);
    watched.sendKeys("a");
    xinput::movePointer(watched.window, 7, 50);
    EXPECT_FALSE(gtkCloseRequested());
    EXPECT_EQ(watched.events, "");
    gtkSetWindowBusy(false);
    watched.runUntilEvents(3, 10);
    EXPECT_EQ(watched.events, "(100)a(7)");
}

// A motion that goes back last is handed out by the next frame, as GDK does for a last motion it reads itself:
// it is not left waiting for an event that may never come.
TEST_F(CloseRequestGui, AMotionHandedBackLastIsNotLeftWaiting) {
    cWatchedWindow watched;
    gtkSetWindowBusy(true);
    watched.sendKeys("a");
    EXPECT_FALSE(gtkCloseRequested());
    watched.queueMotion(30);
    gtkSetWindowBusy(false);
    watched.runUntilEvents(2, 10);
    EXPECT_EQ(watched.events, "a(30)");
}
