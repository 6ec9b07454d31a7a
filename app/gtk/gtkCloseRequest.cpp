#include "app/gtk/gtkCloseRequest.h"

namespace {
// Events read per check at most, whatever the X connection sends meanwhile: a check runs often while the
// main loop is blocked (every 100 ms of a certificate transfer), and each one costs at most this much.
const int kEventsPerCheck = 256;

struct cCloseWatch {
    GtkWidget* window = nullptr;  // weak: null once the window is destroyed
    bool busy = false;
    bool requested = false;
    GQueue held = G_QUEUE_INIT;  // events read by the checks, in their order, until they are handed back
};

cCloseWatch gWatch;

bool isMainWindowClose(const GdkEvent* event) {
    if (event->type != GDK_DELETE || !gWatch.window) return false;
    GdkWindow* target = gtk_widget_get_window(gWatch.window);
    return target && event->any.window == target;
}

// GTK's own handling, as before the watch.
void passEvent(GdkEvent* event, gpointer) { gtk_main_do_event(event); }

// Every event passes here before GTK sees it. The main window's close is kept while busy.
void filterEvent(GdkEvent* event, gpointer) {
    if (gWatch.busy && isMainWindowClose(event)) {
        gWatch.requested = true;
        return;
    }
    gtk_main_do_event(event);
}

bool queueHoldsEvents(GdkDisplay* display) {
    GdkEvent* first = gdk_display_peek_event(display);
    if (!first) return false;
    gdk_event_free(first);
    return true;
}

// Reads up to kEventsPerCheck events waiting for the application and keeps a close of the main window among
// them. The others are held, in their order, until the main loop may run again (gtkHandBackEvents): putting
// them back at once would make every later check read them again.
void takeQueuedClose() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    for (int read = 0; read < kEventsPerCheck && !gWatch.requested; read++) {
        GdkEvent* event = gdk_display_get_event(display);
        if (!event) break;
        if (isMainWindowClose(event)) {
            gWatch.requested = true;
            gdk_event_free(event);
        } else {
            g_queue_push_tail(&gWatch.held, event);
        }
    }
}

void forgetWindow() {
    void** slot = reinterpret_cast<void**>(&gWatch.window);
    if (gWatch.window) g_object_remove_weak_pointer(G_OBJECT(gWatch.window), slot);
    gWatch.window = nullptr;
}
}  // namespace

void gtkWatchCloseRequests(GtkWidget* window) {
    gtkStopWatchingCloseRequests();
    gWatch.window = window;
    if (window) g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<void**>(&gWatch.window));
    gdk_event_handler_set(filterEvent, nullptr, nullptr);
}

void gtkStopWatchingCloseRequests() {
    gtkHandBackEvents();
    gdk_event_handler_set(passEvent, nullptr, nullptr);
    forgetWindow();
    gWatch.busy = false;
    gWatch.requested = false;
}

void gtkSetWindowBusy(bool busy) {
    gWatch.busy = busy;
    if (!busy) gtkHandBackEvents();
}

bool gtkCloseRequested() {
    if (gWatch.busy && !gWatch.requested) takeQueuedClose();
    return gWatch.requested;
}

void gtkHandBackEvents() {
    if (g_queue_is_empty(&gWatch.held)) return;
    GdkDisplay* display = gdk_display_get_default();
    // What GDK still holds came after the held events: it goes behind them (no further read of the X
    // connection, as GDK reads only when it holds nothing).
    while (queueHoldsEvents(display)) g_queue_push_tail(&gWatch.held, gdk_display_get_event(display));
    while (GdkEvent* event = static_cast<GdkEvent*>(g_queue_pop_head(&gWatch.held))) {
        gdk_display_put_event(display, event);
        gdk_event_free(event);
    }
}

void gtkCloseMainWindow() {
    gWatch.requested = false;
    if (gWatch.window) gtk_window_close(GTK_WINDOW(gWatch.window));
}
