// Waiting for a window to redraw after a dialog over it has gone. Without a compositor the part of the
// window that the dialog covered stays as it was on the screen until the window paints it again; work that
// blocks the main loop right after a dialog would leave the dialog's picture there until it ends.
#pragma once

#include <gtk/gtk.h>

// Runs then(data) from the main loop once window has painted a frame (or after a short time limit, when
// the window does not paint, e.g. while it is not shown). Only one such call is pending at a time; a new
// one replaces the one before without running it. When window is destroyed first, the call is dropped.
void gtkAfterRedraw(GtkWidget* window, GSourceFunc then, gpointer data);
// Drops the pending call, if any.
void gtkCancelAfterRedraw();
// Returns once window has painted a frame (or the time limit has passed, or window is destroyed). The loop
// that runs meanwhile takes no user input.
void gtkWaitForRedraw(GtkWidget* window);
