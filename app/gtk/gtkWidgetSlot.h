// Pointers to GTK widgets that GTK may destroy on its own: a dialog that the user closes with Escape or with
// the window manager, or one destroyed with its parent. A tracked slot is set to null when its widget is
// destroyed, whichever way, so the backend never touches or destroys a widget twice.
#pragma once

#include <gtk/gtk.h>

// Stores widget in *slot and sets *slot to null when GTK destroys the widget. The slot must outlive the
// widget or be released first (gtkDestroyTracked).
void gtkTrackWidget(GtkWidget* widget, void** slot);
void gtkTrackWidget(GtkWidget* widget, GtkWidget** slot);
// Destroys the widget that *slot holds, if it still lives; *slot is null afterwards.
void gtkDestroyTracked(void** slot);
void gtkDestroyTracked(GtkWidget** slot);
