#include "app/gtk/gtkWidgetSlot.h"

void gtkTrackWidget(GtkWidget* widget, void** slot) {
    *slot = widget;
    // A weak pointer is cleared when the widget is disposed, which gtk_widget_destroy does at once.
    if (widget) g_object_add_weak_pointer(G_OBJECT(widget), slot);
}

void gtkTrackWidget(GtkWidget* widget, GtkWidget** slot) { gtkTrackWidget(widget, reinterpret_cast<void**>(slot)); }

void gtkDestroyTracked(void** slot) {
    GtkWidget* widget = static_cast<GtkWidget*>(*slot);
    if (!widget) return;
    g_object_remove_weak_pointer(G_OBJECT(widget), slot);
    *slot = nullptr;
    gtk_widget_destroy(widget);
}

void gtkDestroyTracked(GtkWidget** slot) { gtkDestroyTracked(reinterpret_cast<void**>(slot)); }
