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

// The end marker of a hand-back: an event of no kind and for no window, which GDK itself never queues.
bool isEndMarker(const GdkEvent* event) { return event->type == GDK_NOTHING && !event->any.window; }

// Every event passes here before GTK sees it. The main window's close is kept while busy; an end marker
// that GDK did not hand over during a hand-back goes no further.
void filterEvent(GdkEvent* event, gpointer) {
    if (isEndMarker(event)) return;
    if (gWatch.busy && isMainWindowClose(event)) {
        gWatch.requested = true;
        return;
    }
    gtk_main_do_event(event);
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

// Moves everything GDK holds onto the end of the held events, in its order: it came after them. GDK keeps a
// pointer motion at the tail of its queue back (to merge it with the next motion) and hands it out only once
// another event follows it, so an end marker goes behind it first; GDK hands out the marker last. Meanwhile
// GDK reads nothing more from the X connection, as it reads only when it holds nothing to hand out. Between a
// frame's event flush and its paint GDK hands out only what it held at the flush (a tail motion too): the
// marker, newer, is then left in its queue, and the handler drops it when it comes.
void takeWhatGdkHolds(GdkDisplay* display) {
    GdkEvent* marker = gdk_event_new(GDK_NOTHING);
    gdk_display_put_event(display, marker);
    gdk_event_free(marker);
    while (GdkEvent* event = gdk_display_get_event(display)) {
        if (isEndMarker(event)) {
            gdk_event_free(event);
            return;
        }
        g_queue_push_tail(&gWatch.held, event);
    }
}

// The window of the last held event when that is a pointer motion (a new reference), or null.
GdkWindow* tailMotionWindow() {
    GdkEvent* last = static_cast<GdkEvent*>(g_queue_peek_tail(&gWatch.held));
    if (!last || last->type != GDK_MOTION_NOTIFY || !last->any.window) return nullptr;
    return GDK_WINDOW(g_object_ref(last->any.window));
}

// A motion handed back last waits at the tail of GDK's queue as any last motion does: the next frame hands it
// out, as GDK asks for itself when it reads such a motion.
void releaseTailMotion(GdkWindow* window) {
    if (gdk_window_is_destroyed(window)) return;
    GdkFrameClock* clock = gdk_window_get_frame_clock(window);
    if (clock) gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_FLUSH_EVENTS);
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
    takeWhatGdkHolds(display);
    GdkWindow* lastWindow = tailMotionWindow();
    while (GdkEvent* event = static_cast<GdkEvent*>(g_queue_pop_head(&gWatch.held))) {
        gdk_display_put_event(display, event);
        gdk_event_free(event);
    }
    if (lastWindow) {
        releaseTailMotion(lastWindow);
        g_object_unref(lastWindow);
    }
}

void gtkCloseMainWindow() {
    gWatch.requested = false;
    if (gWatch.window) gtk_window_close(GTK_WINDOW(gWatch.window));
}
