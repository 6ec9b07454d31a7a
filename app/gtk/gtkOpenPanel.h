// The open panel of the GTK backend: GTK's file chooser in a modal dialog on the main window. It leaves the
// screen the moment it answers, and the open sequence goes on once the main window has redrawn without it.
#pragma once

class cOpenPanel;
class cWindow;

void gtkBeginOpenPanel(cOpenPanel* panel, cWindow* window);
void gtkCloseOpenPanel(cOpenPanel* panel);
// Drops an answer that still waits for the redraw (the platform is going away).
void gtkDropOpenPanelAnswer();
