// The main window's close asked for while an open sequence runs. The sequence blocks the main loop and then
// runs modal alerts; GTK drops a delete event for the main window under an alert's grab, so the user's close
// would be lost. While the window is busy, the close is kept here instead, and the sequence carries it out
// when it ends.
#pragma once

#include <gtk/gtk.h>

// Watches the events for the close of window (the main window) until gtkStopWatchingCloseRequests.
void gtkWatchCloseRequests(GtkWidget* window);
void gtkStopWatchingCloseRequests();
// Begins or ends the span in which an open sequence runs. A close asked for meanwhile is kept, not acted on.
void gtkSetWindowBusy(bool busy);
// Whether the main window's close was asked for while busy, the events still waiting in the queue included
// (a close sent while the main loop was blocked is found before the next alert would be shown). Each call
// reads a bounded number of waiting events; the others among them are held until gtkHandBackEvents.
bool gtkCloseRequested();
// Gives the held events back to GDK, in their order and before any event that came after them (a pointer
// motion that GDK keeps back at the tail of its queue included), for the main loop to hand out as usual. Runs
// before anything runs the main loop while busy, and when busy ends.
void gtkHandBackEvents();
// Closes the main window as the window manager's close does and forgets the kept request.
void gtkCloseMainWindow();
