// A small GTK program for the leak check of the GUI programs (scripts/toolkit_leaks.py).
//
//     gtkLeakProbe clean|leaky [idle|event]
//
// Both modes show a window and, from a main-loop callback, put the toolkit's caches to work the way the
// application does: a label's text is laid out and measured (fonts, pango), print settings are made and
// dropped, and a toolkit type's class data is looked up. Then the program quits. "leaky" also drops, from the
// same callback, a GObject, a text, a hash table and a text layout of its own; the leak check must count each
// of them.
//
// "idle" (the default) does the work in an idle callback. "event" hands every event on to GTK through a GDK
// event handler of the program's own, written as the application's (filterEvent, a relay of the list that the
// probe's test gives the leak check), and does the work in the window's delete-event handler, run by a delete
// event that the idle callback puts in GDK's queue: the handler's leaks are found below the relay and still
// count as the program's. The toolkit's own leaks here all lie in fontconfig, which the lists exempt wherever
// it is called, so nothing in this program tells whether the relay's frame is skipped; the scripts' tests
// check that on stacks of their own.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

namespace {

struct cProbe {
    GtkWidget* window = nullptr;
    GtkWidget* label = nullptr;
    bool leaky = false;
    bool fromEvent = false;
};

// Work that makes the toolkit allocate for itself: font and layout caches, print settings, type data.
void useToolkitCaches(cProbe* probe) {
    gtk_label_set_text(GTK_LABEL(probe->label), "Status\nStatus\nStatus");
    PangoLayout* layout = gtk_widget_create_pango_layout(probe->label, "Status\nStatus\nStatus");
    int height = 0;
    pango_layout_get_pixel_size(layout, nullptr, &height);
    g_object_unref(layout);
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set_n_copies(settings, 2);
    g_object_unref(settings);
    gpointer dialogClass = g_type_class_ref(GTK_TYPE_MESSAGE_DIALOG);
    g_type_class_unref(dialogClass);
}

// Allocations of the program's own that nothing keeps: each one is a leak of the program.
__attribute__((noinline)) void dropAllocations(cProbe* probe) {
    g_object_new(G_TYPE_OBJECT, nullptr);
    g_strdup("a text that no one frees");
    g_hash_table_new(g_str_hash, g_str_equal);
    gtk_widget_create_pango_layout(probe->label, "a layout that no one frees");
}

void work(cProbe* probe) {
    useToolkitCaches(probe);
    if (probe->leaky) dropAllocations(probe);
    gtk_main_quit();
}

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
    work(static_cast<cProbe*>(data));
    return TRUE;
}

// Every event passes here and goes on to GTK, as in the application.
void filterEvent(GdkEvent* event, gpointer) { gtk_main_do_event(event); }

void putDeleteEvent(cProbe* probe) {
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(probe->window)));
    event->any.send_event = TRUE;
    gdk_display_put_event(gtk_widget_get_display(probe->window), event);
    gdk_event_free(event);
}

gboolean probeIdle(gpointer data) {
    cProbe* probe = static_cast<cProbe*>(data);
    if (probe->fromEvent) {
        putDeleteEvent(probe);
    } else {
        work(probe);
    }
    return G_SOURCE_REMOVE;
}

bool parse(int argc, char** argv, cProbe* probe) {
    if (argc < 2 || argc > 3) return false;
    probe->leaky = std::strcmp(argv[1], "leaky") == 0;
    probe->fromEvent = argc == 3 && std::strcmp(argv[2], "event") == 0;
    bool mode = probe->leaky || std::strcmp(argv[1], "clean") == 0;
    return mode && (argc == 2 || probe->fromEvent || std::strcmp(argv[2], "idle") == 0);
}

}  // namespace

int main(int argc, char** argv) {
    cProbe probe;
    if (!parse(argc, argv, &probe)) {
        std::fprintf(stderr, "usage: gtkLeakProbe clean|leaky [idle|event]\n");
        return 2;
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "gtkLeakProbe: cannot open the display\n");
        return 1;
    }
    if (probe.fromEvent) gdk_event_handler_set(filterEvent, nullptr, nullptr);
    probe.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    probe.label = gtk_label_new("");
    gtk_container_add(GTK_CONTAINER(probe.window), probe.label);
    g_signal_connect(probe.window, "delete-event", G_CALLBACK(onDelete), &probe);
    gtk_widget_show_all(probe.window);
    g_idle_add(probeIdle, &probe);
    gtk_main();
    gtk_widget_destroy(probe.window);
    return 0;
}
