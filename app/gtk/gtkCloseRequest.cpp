#include "app/gtk/gtkCloseRequest.h"

namespace {
// Events looked at per check before only the ones GDK already holds are taken (a busy X connection may keep
// sending events while they are read).
const int kMaxEventsRead = 10000;

struct cCloseWatch {
    GtkWidget* window = nullptr;  // weak: null once the window is destroyed
    bool busy = false;
    bool requested = false;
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

// Reads the events waiting for the application, keeps a close of the main window among them and puts the
// others back, in their order, for the main loop to hand out as usual.
void takeQueuedClose() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    GQueue others = G_QUEUE_INIT;
    for (int read = 0;; read++) {
        // Past the limit, only the events GDK already holds are taken: the order is kept either way.
        if (read >= kMaxEventsRead && !queueHoldsEvents(display)) break;
        GdkEvent* event = gdk_display_get_event(display);
        if (!event) break;
        if (isMainWindowClose(event)) {
            gWatch.requested = true;
            gdk_event_free(event);
        } else {
            g_queue_push_tail(&others, event);
        }
    }
    while (GdkEvent* event = static_cast<GdkEvent*>(g_queue_pop_head(&others))) {
        gdk_display_put_event(display, event);
        gdk_event_free(event);
    }
}

void forgetWindow() {
    void** slot = reinterpret_cast<void**>(&gWatch.window);
    if (gWatch.window) g_object_remove_weak_pointer(G_OBJECT(gWatch.window), slot);
    gWatch.window = nullptr;
}
}  // namespace

void gtkWatchCloseRequests(GtkWidget* window) {
    forgetWindow();
    gWatch = cCloseWatch();
    gWatch.window = window;
    if (window) g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<void**>(&gWatch.window));
    gdk_event_handler_set(filterEvent, nullptr, nullptr);
}

void gtkStopWatchingCloseRequests() {
    gdk_event_handler_set(passEvent, nullptr, nullptr);
    forgetWindow();
    gWatch = cCloseWatch();
}

void gtkSetWindowBusy(bool busy) { gWatch.busy = busy; }

bool gtkCloseRequested() {
    if (gWatch.busy && !gWatch.requested) takeQueuedClose();
    return gWatch.requested;
}

void gtkCloseMainWindow() {
    gWatch.requested = false;
    if (gWatch.window) gtk_window_close(GTK_WINDOW(gWatch.window));
}
