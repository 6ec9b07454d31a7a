// Test support for driving the desktop application under a real X display from inside the process: GTK
// start, finding the application's dialogs and their widgets, clicking toolbar items, choosing and accepting a
// file in the file chooser, sample documents, and a time limit for a drive.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/gtk/gtkInterface.h"
#include "app/gtk/gtkPlatform.h"
#include "tests/app/appTestSupport.h"

namespace guitest {

// The status line after a sample document verified.
const char kVerifiedStatus[] = "執行狀態：檔案內容正確，驗章成功。";

// The value of a field of a structured log message ("" when it has none).
inline std::string logField(const GLogField* fields, gsize count, const char* key) {
    for (gsize i = 0; i < count; i++) {
        if (strcmp(fields[i].key, key) != 0 || !fields[i].value) continue;
        const char* value = static_cast<const char*>(fields[i].value);
        return fields[i].length < 0 ? std::string(value) : std::string(value, static_cast<size_t>(fields[i].length));
    }
    return "";
}

// Every GLib or GTK warning or critical of the process fails the running test: the application prints none
// on any of its paths. The message is still written as usual.
inline GLogWriterOutput failOnWarnings(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) {
        ADD_FAILURE() << "GLib message: " << logField(fields, count, "GLIB_DOMAIN") << ": "
                      << logField(fields, count, "MESSAGE");
    }
    return g_log_writer_default(level, fields, count, nullptr);
}

// Starts GTK for a test, with warnings and criticals failing it; false when there is no X display. The
// print dialog offers printing to a file only: the other printers need the system's message bus.
inline bool startGtk() {
    static bool writerSet = false;
    if (!writerSet) g_log_set_writer_func(failOnWarnings, nullptr, nullptr);
    writerSet = true;
    setenv("NO_AT_BRIDGE", "1", 1);
    if (!gtk_init_check(nullptr, nullptr)) return false;
    g_object_set(gtk_settings_get_default(), "gtk-print-backends", "file", nullptr);
    return true;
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

// Calls drive every 100 ms, one tick, until it returns G_SOURCE_REMOVE.
inline void startDrive(GSourceFunc drive) { g_timeout_add(100, drive, nullptr); }

// Runs the application with drive ticking from the moment the main window stands; *ui receives the
// interface first. Returns the exit status.
inline int runDrive(GSourceFunc drive, cGtkInterface** ui) {
    static GSourceFunc pendingDrive;
    static cGtkInterface** interfaceSlot;
    pendingDrive = drive;
    interfaceSlot = ui;
    return runApplication([](cGtkInterface* started) {
        *interfaceSlot = started;
        startDrive(pendingDrive);
    });
}

// Ends the process when a drive has ticked more than 900 times (90 s at 100 ms), naming its step: a drive
// that waits for a widget which never comes would otherwise hang the test.
inline void stopWhenStuck(int* ticks, const char* drive, int step) {
    if (++*ticks <= 900) return;
    fprintf(stderr, "%s stuck at step %d\n", drive, step);
    _exit(3);
}

// A click on a toolbar item, as the user's.
inline void click(cToolbarItem* item) { g_signal_emit_by_name(item->nativeHandle, "clicked"); }

inline gboolean clickNow(gpointer item) {
    click(static_cast<cToolbarItem*>(item));
    return G_SOURCE_REMOVE;
}

// A click from an idle callback of its own, for an action that runs a modal dialog: a drive's timer does not
// tick while its own callback runs, but does inside a dialog's loop started elsewhere.
inline void clickLater(cToolbarItem* item) { g_idle_add(clickNow, item); }

// The file chooser once it stands and has selected path (a drive asks on every tick until then), or null.
inline GtkWidget* chooserWithFile(const std::string& path) {
    GtkWidget* chooser = findToplevel(GTK_TYPE_FILE_CHOOSER_DIALOG);
    return chooser && chooseFile(chooser, path) ? chooser : nullptr;
}

inline gboolean acceptChooser(gpointer chooser) {
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    return G_SOURCE_REMOVE;
}

// Accepts the chosen file from an idle callback of its own: the open sequence that follows may run modal
// dialogs, during which the drive's timer has to go on ticking.
inline void acceptLater(GtkWidget* chooser) { g_idle_add(acceptChooser, chooser); }

// The application's print settings choose printing to a PDF file at output.
inline void printToFile(const std::string& output) {
    GtkPrintSettings* settings = gtkSharedPrintSettings();
    gtk_print_settings_set_printer(settings, "Print to File");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gchar* uri = g_filename_to_uri(output.c_str(), nullptr, nullptr);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);
}

// Sample documents for a drive, with the file chooser's list of recent files kept in their folder instead
// of the user's.
class cGuiSamples : public apptest::cSamples {
public:
    std::unique_ptr<cScopedEnv> recentFiles;

    bool make(const std::string& names) {
        std::filesystem::create_directories(dir.file("data"));
        recentFiles.reset(new cScopedEnv("XDG_DATA_HOME", dir.file("data").c_str()));
        return apptest::cSamples::make(names);
    }
};

// The message text of a GTK message dialog.
inline std::string alertText(GtkWidget* alert) {
    gchar* text = nullptr;
    g_object_get(alert, "text", &text, nullptr);
    std::string value = text ? text : "";
    g_free(text);
    return value;
}

}  // namespace guitest
