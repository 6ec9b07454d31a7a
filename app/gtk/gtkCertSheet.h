// The signature-information sheet of the GTK backend: a modal dialog on the main window with the three
// radio rows, the signing-time, signature and serial-number fields, and the view-certificate and close
// buttons; the certificate viewer is GCR's certificate widget in a modal dialog.
#pragma once

#include <gtk/gtk.h>

class AppDelegate;
class cCertPanel;
class cToolbarItem;

// Builds the sheet (hidden), connects it to the delegate's outlets and actions and the toolbar item that
// opens it, and fills the sheet's entries of the platform table. parent: the main window.
cCertPanel* gtkLoadCertSheet(AppDelegate* delegate, cToolbarItem* openItem, GtkWindow* parent);
void gtkUnloadCertSheet(cCertPanel* panel);
// The sheet's dialog and the certificate viewer's dialog while it runs (for tests and screenshots).
GtkWidget* gtkCertSheetDialog(cCertPanel* panel);
GtkWidget* gtkCertificateViewerDialog();
