// The main window and the objects it holds, built in code: the toolbar, the page view, the hidden print
// view and the status line of the document window.
#pragma once

#include <gtk/gtk.h>

#include "app/cDocumentWindow.h"

// The GTK widgets of the document window.
class cGtkInterface : public cDocumentWindow {
public:
    GtkWidget* mainWindow = nullptr;
    GtkWidget* statusLabel = nullptr;
    GtkWidget* statusArea = nullptr;   // the fixed-height area that holds the status line
    GtkWidget* printHolder = nullptr;  // the offscreen window of the print view
};

// Builds the interface, installs the GTK platform and shows the main window. Needs gtk_init first.
cGtkInterface* gtkLoadInterface();
void gtkUnloadInterface(cGtkInterface* ui);
// The application start: initialises GTK, loads the interface, calls started (when given) and runs the
// event loop until the application quits. Returns the exit status.
int gtkApplicationMain(int argc, char** argv, void (*started)(cGtkInterface* ui) = nullptr);
