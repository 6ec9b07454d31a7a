#include "app/gtk/gtkRedraw.h"

#include "app/gtk/gtkCloseRequest.h"

namespace {
const guint kRedrawLimitMs = 500;  // a window that does not paint by then is not waited for

struct cRedraw {
    GtkWidget* window = nullptr;  // watched for its destruction; null once destroyed
    gulong destroyHandler = 0;
    GdkFrameClock* clock = nullptr;
    gulong paintHandler = 0;
    guint limit = 0;
    guint run = 0;
    bool dropWithWindow = false;  // the window's destruction drops the call instead of running it at once
    GSourceFunc then = nullptr;
    gpointer data = nullptr;
};

cRedraw* gPending = nullptr;

// Destroying the window disposes its frame clock, which drops every handler of its own: the paint handler
// is disconnected only while the clock still holds it.
void stopWatchingPaint(cRedraw* redraw) {
    if (redraw->paintHandler && g_signal_handler_is_connected(redraw->clock, redraw->paintHandler)) {
        g_signal_handler_disconnect(redraw->clock, redraw->paintHandler);
    }
    redraw->paintHandler = 0;
    if (redraw->clock) g_object_unref(redraw->clock);
    redraw->clock = nullptr;
}

void stopWatchingWindow(cRedraw* redraw) {
    if (redraw->destroyHandler) g_signal_handler_disconnect(redraw->window, redraw->destroyHandler);
    redraw->destroyHandler = 0;
    redraw->window = nullptr;
}

void release(cRedraw* redraw) {
    stopWatchingWindow(redraw);
    stopWatchingPaint(redraw);
    if (redraw->limit) g_source_remove(redraw->limit);
    if (redraw->run) g_source_remove(redraw->run);
    if (gPending == redraw) gPending = nullptr;
    delete redraw;
}

gboolean runThen(gpointer data) {
    cRedraw* redraw = static_cast<cRedraw*>(data);
    redraw->run = 0;
    GSourceFunc then = redraw->then;
    gpointer thenData = redraw->data;
    release(redraw);
    // What was drawn reaches the X server before the work begins.
    gdk_display_flush(gdk_display_get_default());
    then(thenData);
    return G_SOURCE_REMOVE;
}

// The frame was painted (or the time limit passed, or the window went): the work runs once the loop is idle.
void drawn(cRedraw* redraw) {
    if (redraw->run) return;
    stopWatchingPaint(redraw);
    if (redraw->limit) {
        g_source_remove(redraw->limit);
        redraw->limit = 0;
    }
    redraw->run = g_idle_add(runThen, redraw);
}

void afterPaint(GdkFrameClock*, gpointer data) { drawn(static_cast<cRedraw*>(data)); }

gboolean limitPassed(gpointer data) {
    cRedraw* redraw = static_cast<cRedraw*>(data);
    redraw->limit = 0;
    drawn(redraw);
    return G_SOURCE_REMOVE;
}

// The window is being destroyed (its close was honoured before the work began): the work meant for it is
// dropped, or a wait for it ends at once.
void windowDestroyed(GtkWidget*, gpointer data) {
    cRedraw* redraw = static_cast<cRedraw*>(data);
    stopWatchingWindow(redraw);
    if (redraw->dropWithWindow) {
        release(redraw);
    } else {
        drawn(redraw);
    }
}

gboolean quitLoop(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

cRedraw* startRedraw(GtkWidget* window, GSourceFunc then, gpointer data, bool dropWithWindow) {
    cRedraw* redraw = new cRedraw();
    redraw->then = then;
    redraw->data = data;
    redraw->dropWithWindow = dropWithWindow;
    if (window) {
        redraw->window = window;
        redraw->destroyHandler = g_signal_connect(window, "destroy", G_CALLBACK(windowDestroyed), redraw);
    }
    GdkFrameClock* clock = window && gtk_widget_get_mapped(window) ? gtk_widget_get_frame_clock(window) : nullptr;
    if (!clock) {
        redraw->run = g_idle_add(runThen, redraw);
        return redraw;
    }
    redraw->clock = GDK_FRAME_CLOCK(g_object_ref(clock));
    redraw->paintHandler = g_signal_connect(clock, "after-paint", G_CALLBACK(afterPaint), redraw);
    redraw->limit = g_timeout_add(kRedrawLimitMs, limitPassed, redraw);
    // The whole window paints, whatever the X server reports as uncovered: its requests follow the ones
    // that took the dialog off the screen.
    gtk_widget_queue_draw(window);
    return redraw;
}
}  // namespace

void gtkAfterRedraw(GtkWidget* window, GSourceFunc then, gpointer data) {
    gtkCancelAfterRedraw();
    gPending = startRedraw(window, then, data, true);
}

void gtkCancelAfterRedraw() {
    if (gPending) release(gPending);
}

void gtkWaitForRedraw(GtkWidget* window) {
    gtkHandBackEvents();  // events read by the close checks go back before the loop runs
    // An input-only window holds the grab meanwhile, so that no click starts another action.
    GtkWidget* blocker = gtk_invisible_new();
    gtk_widget_show(blocker);
    gtk_grab_add(blocker);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    startRedraw(window, quitLoop, loop, false);  // releases itself when it has run
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    gtk_grab_remove(blocker);
    gtk_widget_destroy(blocker);
}
