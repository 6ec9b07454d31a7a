// A small GTK program for the leak check of the GUI programs (scripts/toolkit_leaks.py).
//
//     gtkLeakProbe clean|leaky
//
// Both modes show a window and, from a main-loop callback, put the toolkit's caches to work the way the
// application does: a label's text is laid out and measured (fonts, pango), print settings are made and
// dropped, and a toolkit type's class data is looked up. Then the program quits. "leaky" also drops, from the
// same callback, a GObject, a text and a hash table of its own; the leak check must count each of them.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

namespace {

struct cProbe {
    GtkWidget* window = nullptr;
    GtkWidget* label = nullptr;
    bool leaky = false;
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
__attribute__((noinline)) void dropAllocations() {
    g_object_new(G_TYPE_OBJECT, nullptr);
    g_strdup("a text that no one frees");
    g_hash_table_new(g_str_hash, g_str_equal);
}

gboolean probeIdle(gpointer data) {
    cProbe* probe = static_cast<cProbe*>(data);
    useToolkitCaches(probe);
    if (probe->leaky) dropAllocations();
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || (std::strcmp(argv[1], "clean") != 0 && std::strcmp(argv[1], "leaky") != 0)) {
        std::fprintf(stderr, "usage: gtkLeakProbe clean|leaky\n");
        return 2;
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "gtkLeakProbe: cannot open the display\n");
        return 1;
    }
    cProbe probe;
    probe.leaky = std::strcmp(argv[1], "leaky") == 0;
    probe.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    probe.label = gtk_label_new("");
    gtk_container_add(GTK_CONTAINER(probe.window), probe.label);
    gtk_widget_show_all(probe.window);
    g_idle_add(probeIdle, &probe);
    gtk_main();
    gtk_widget_destroy(probe.window);
    return 0;
}
