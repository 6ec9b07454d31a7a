// Test support for driving the desktop application under a real X display from inside the process: GTK
// start, finding the application's dialogs and their widgets, and choosing a file in the file chooser.
#pragma once

#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "app/gtk/gtkInterface.h"

namespace guitest {

// Starts GTK for a test; false when there is no X display.
inline bool startGtk() {
    setenv("NO_AT_BRIDGE", "1", 1);
    return gtk_init_check(nullptr, nullptr);
}

// Runs the application as its process entry would, with started called once the main window stands, until
// the main window closes; returns the exit status.
inline int runApplication(void (*started)(cGtkInterface* ui)) {
    char program[] = "kivo";
    char* argv[] = {program, nullptr};
    return gtkApplicationMain(1, argv, started);
}

// The visible top-level window of a type (the last one GTK lists), or null.
inline GtkWidget* findToplevel(GType type) {
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* item = windows; item; item = item->next) {
        if (G_TYPE_CHECK_INSTANCE_TYPE(item->data, type) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
            found = GTK_WIDGET(item->data);
        }
    }
    g_list_free(windows);
    return found;
}

// The first widget of a type in a widget tree, depth first, or null.
inline GtkWidget* findChild(GtkWidget* widget, GType type) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* item = children; item && !found; item = item->next) found = findChild(GTK_WIDGET(item->data), type);
    g_list_free(children);
    return found;
}

// Selects path in the file chooser; true once the chooser reports it chosen (the chooser loads the folder
// first, so a drive calls this on every tick until it holds).
inline bool chooseFile(GtkWidget* chooser, const std::string& path) {
    gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), path.c_str());
    gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    bool ready = chosen && path == chosen;
    g_free(chosen);
    return ready;
}

}  // namespace guitest
