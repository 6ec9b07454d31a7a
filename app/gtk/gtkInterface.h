// The main window and the objects it holds, built in code: the application delegate, the document object,
// the toolbar, the page view, the hidden print view and the status line, with the outlets connected.
#pragma once

#include <gtk/gtk.h>

#include "app/AppDelegate.h"
#include "app/MainDoc.h"
#include "app/cTextField.h"
#include "app/cToolbarItem.h"
#include "app/cWebView.h"
#include "app/platform.h"

class cGtkInterface {
public:
    AppDelegate delegate;
    MainDoc doc;
    cWindow window;
    cTextField resultBox;
    cWebView htmlView;
    cWebView htmlPrint;
    cToolbarItem btnViewCert{"kivo.viewCert", "檢視簽章資訊"};
    cToolbarItem btnOpenKivo{"kivo.openKivo", "開啟檔案"};
    cToolbarItem btnBack{"kivo.back", "上一頁"};
    cToolbarItem btnForward{"kivo.forward", "下一頁"};
    cToolbarItem btnPrintPage{"kivo.printPage", "列印本頁"};
    // The print-all control. It is not validated by the document, whose validation disables every item but
    // its five outlets: it stays enabled, and print-all itself does nothing without pages.
    cToolbarItem btnPrintAll{"kivo.printAll", "列印全部"};
    cToolbar toolbar;
    GtkWidget* mainWindow = nullptr;
    GtkWidget* statusLabel = nullptr;
    GtkWidget* printHolder = nullptr;  // the offscreen window of the print view

    cGtkInterface() = default;
    cGtkInterface(const cGtkInterface&) = delete;
    cGtkInterface& operator=(const cGtkInterface&) = delete;
};

// Builds the interface, installs the GTK platform and shows the main window. Needs gtk_init first.
cGtkInterface* gtkLoadInterface();
void gtkUnloadInterface(cGtkInterface* ui);
// The application start: initialises GTK, loads the interface, calls started (when given) and runs the
// event loop until the application quits. Returns the exit status.
int gtkApplicationMain(int argc, char** argv, void (*started)(cGtkInterface* ui) = nullptr);
