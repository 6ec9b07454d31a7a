// The GTK 3 + WebKitGTK backend of the platform layer.
#pragma once

#include <gtk/gtk.h>

class cToolbar;
class cWebView;
class cWindow;

// Fills the platform table with the GTK functions. parent: the main window, parent of panels and alerts.
void gtkInstallPlatform(cWindow* parent);
// Empties the platform table and drops the work that waits for the main window.
void gtkUninstallPlatform();
// The toolbar that is validated after every action.
void gtkSetToolbar(cToolbar* toolbar);
void gtkValidateToolbar();
// Makes a web view for the shell's view: no script, no navigation away from the loaded page, finished
// loads reported to the view. With a related view (already made), the new view shares its page process
// and settings.
GtkWidget* gtkNewWebView(cWebView* view, cWebView* related = nullptr);
// The application's shared print settings (the last ones the print panel confirmed); never null.
GtkPrintSettings* gtkSharedPrintSettings();
