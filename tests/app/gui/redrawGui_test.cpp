// The wait for a window's redraw against the window's destruction before it paints: the main window's close
// honoured right after a dialog's answer. The call meant for the window never runs, a wait for it ends, and
// neither touches the frame clock that the destruction took down (a GLib warning fails the test).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/gtk/gtkRedraw.h"
#include "tests/app/gui/guiTestSupport.h"

namespace {
gboolean setFlag(gpointer flag) {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
}

gboolean countRun(gpointer count) {
    ++*static_cast<int*>(count);
    return G_SOURCE_REMOVE;
}

// Runs the main loop for the given time: past the redraw's own time limit when it is longer.
void runFor(guint milliseconds) {
    bool elapsed = false;
    g_timeout_add(milliseconds, setFlag, &elapsed);
    while (!elapsed) g_main_context_iteration(nullptr, TRUE);
}

// A window to destroy from the main loop, and when it was destroyed.
struct cTimedDestroy {
    GtkWidget* window = nullptr;
    gint64 destroyedAt = 0;  // monotonic microseconds; 0 until then
};

gboolean destroyWindow(gpointer data) {
    cTimedDestroy* destroy = static_cast<cTimedDestroy*>(data);
    gtk_widget_destroy(destroy->window);
    destroy->destroyedAt = g_get_monotonic_time();
    return G_SOURCE_REMOVE;
}

class RedrawGui : public ::testing::Test {
protected:
    GtkWidget* window = nullptr;

    // A shown window that has painted its first frames.
    void SetUp() override {
        if (!guitest::startGtk()) GTEST_SKIP() << "no X display";
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 300, 200);
        gtk_widget_show(window);
        runFor(200);
    }

    void TearDown() override { gtkCancelAfterRedraw(); }
};

// The window is destroyed before it paints (the close comes first in the queue): the call is dropped, and a
// cancel afterwards (the application's end) finds nothing to release.
TEST_F(RedrawGui, CallForADestroyedWindowNeverRuns) {
    int runs = 0;
    gtkAfterRedraw(window, countRun, &runs);
    gtk_widget_destroy(window);
    runFor(800);
    EXPECT_EQ(runs, 0);
    gtkCancelAfterRedraw();
}

// A window that paints: the call runs once, and its window's later destruction does not reach it.
TEST_F(RedrawGui, CallRunsOnceAfterThePaint) {
    int runs = 0;
    gtkAfterRedraw(window, countRun, &runs);
    runFor(800);
    EXPECT_EQ(runs, 1);
    gtk_widget_destroy(window);
    runFor(100);
    EXPECT_EQ(runs, 1);
}

// The window goes while the wait's own loop runs, ahead of its paint: the wait ends with it, without the clock,
// well before its 500 ms time limit would have ended it.
TEST_F(RedrawGui, WaitEndsWhenTheWindowIsDestroyed) {
    cTimedDestroy destroy;
    destroy.window = window;
    g_idle_add_full(G_PRIORITY_HIGH, destroyWindow, &destroy, nullptr);
    gtkWaitForRedraw(window);
    gint64 endedAt = g_get_monotonic_time();
    ASSERT_NE(destroy.destroyedAt, 0) << "the window was not destroyed during the wait";
    EXPECT_LT(endedAt - destroy.destroyedAt, 200 * 1000);  // microseconds
    runFor(800);  // no time limit of the wait fires later
}
}  // namespace
