/*
 * Builds the main window in code and ties its native widgets to the shared document-window
 * objects. Each toolbar item, the page view, the status label and the window record their widget
 * in nativeHandle, and the destroy handler clears those handles once the window is gone.
 * gtkApplicationMain initialises GTK, builds the interface, runs the main loop, and then notifies
 * the delegate and tears everything down.
 */
#include "app/gtk/gtkInterface.h"

#include "app/gtk/gtkCertSheet.h"
#include "app/gtk/gtkPlatform.h"

namespace {
// The item's action may change what the other items allow, so the toolbar is validated again right
// after it.
void toolClicked(GtkToolButton*, gpointer data) {
    static_cast<cToolbarItem*>(data)->perform();
    gtkValidateToolbar();
}

void addToolItem(GtkWidget* bar, cToolbarItem* item, const char* icon) {
    GtkToolItem* tool = gtk_tool_button_new(nullptr, item->label.c_str());
    gtk_tool_button_set_icon_name(GTK_TOOL_BUTTON(tool), icon);
    gtk_tool_item_set_tooltip_text(tool, item->label.c_str());
    gtk_widget_set_name(GTK_WIDGET(tool), item->itemIdentifier.c_str());
    // The item is a member of the interface, which gtkUnloadInterface deletes only after
    // destroying the window that holds this button.
    g_signal_connect(tool, "clicked", G_CALLBACK(toolClicked), item);
    gtk_toolbar_insert(GTK_TOOLBAR(bar), tool, -1);
    item->nativeHandle = tool;
}

gboolean windowDeleted(GtkWidget*, GdkEvent*, gpointer data) {
    cGtkInterface* ui = static_cast<cGtkInterface*>(data);
    // Closing the last window quits when the delegate says so.
    if (ui->delegate.applicationShouldTerminateAfterLastWindowClosed()) gtk_main_quit();
    // Returning FALSE lets GTK's default handler destroy the window, which then runs
    // windowDestroyed.
    return FALSE;
}

void windowDestroyed(GtkWidget*, gpointer data) {
    cGtkInterface* ui = static_cast<cGtkInterface*>(data);
    // The platform's calls check these handles and do nothing on null, and gtkUnloadInterface
    // skips destroying a window that is already gone.
    ui->mainWindow = nullptr;
    ui->window.nativeHandle = nullptr;
    ui->htmlView.nativeHandle = nullptr;
    ui->resultBox.nativeHandle = nullptr;
    for (cToolbarItem* item : {&ui->btnViewCert, &ui->btnOpenKivo, &ui->btnBack, &ui->btnForward,
                               &ui->btnPrintPage, &ui->btnPrintAll}) {
        item->nativeHandle = nullptr;
    }
}

GtkWidget* buildToolbar(cGtkInterface* ui) {
    GtkWidget* bar = gtk_toolbar_new();
    gtk_toolbar_set_style(GTK_TOOLBAR(bar), GTK_TOOLBAR_BOTH);
    addToolItem(bar, &ui->btnViewCert, "dialog-information");
    addToolItem(bar, &ui->btnOpenKivo, "document-open");
    addToolItem(bar, &ui->btnBack, "go-previous");
    addToolItem(bar, &ui->btnForward, "go-next");
    addToolItem(bar, &ui->btnPrintPage, "document-print");
    addToolItem(bar, &ui->btnPrintAll, "document-print-preview");
    return bar;
}

// The status line's area keeps one height, that of the longest outcome (three lines), whatever it shows:
// the page view above it never moves. A longer text wraps and scrolls within it; its tooltip shows it whole.
GtkWidget* buildStatusArea(cGtkInterface* ui) {
    ui->statusLabel = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(ui->statusLabel), 0.0f);
    gtk_label_set_yalign(GTK_LABEL(ui->statusLabel), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(ui->statusLabel), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(ui->statusLabel), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_selectable(GTK_LABEL(ui->statusLabel), TRUE);
    gtk_widget_set_margin_start(ui->statusLabel, 8);
    gtk_widget_set_margin_end(ui->statusLabel, 8);
    gtk_widget_set_margin_top(ui->statusLabel, 4);
    gtk_widget_set_margin_bottom(ui->statusLabel, 4);
    ui->resultBox.nativeHandle = ui->statusLabel;

    // Three lines of text are measured in the label's own font. That height plus 8 (the label's
    // 4-pixel top and bottom margins) becomes both the minimum and the maximum content height.
    PangoLayout* layout = gtk_widget_create_pango_layout(ui->statusLabel, "執行狀態\n執行狀態\n執行狀態");
    int height = 0;
    pango_layout_get_pixel_size(layout, nullptr, &height);
    g_object_unref(layout);
    ui->statusArea = gtk_scrolled_window_new(nullptr, nullptr);
    // There is no horizontal scrolling, so the label wraps to the area's width; a vertical bar
    // appears only when the wrapped text is taller than three lines.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(ui->statusArea), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(ui->statusArea), height + 8);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(ui->statusArea), height + 8);
    gtk_container_add(GTK_CONTAINER(ui->statusArea), ui->statusLabel);
    return ui->statusArea;
}

}  // namespace

cGtkInterface* gtkLoadInterface() {
    cGtkInterface* ui = new cGtkInterface();
    ui->mainWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(ui->mainWindow), "KIVO Quintar Reader");
    gtk_window_set_default_size(GTK_WINDOW(ui->mainWindow), 1000, 760);
    // This must be set before gtkInstallPlatform, which starts watching close requests on the
    // widget it reads from here.
    ui->window.nativeHandle = ui->mainWindow;
    gtkInstallPlatform(&ui->window);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(box), buildToolbar(ui), FALSE, FALSE, 0);
    // The page view is made before the print view, because the print view is created as related to
    // this one.
    GtkWidget* page = gtkNewWebView(&ui->htmlView);
    gtk_box_pack_start(GTK_BOX(box), page, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), buildStatusArea(ui), FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(ui->mainWindow), box);

    // The print view is never shown: it only receives the joined pages for printing all of them. It shares
    // the page view's page process: a session runs one.
    ui->printHolder = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(ui->printHolder), 800, 1000);
    gtk_container_add(GTK_CONTAINER(ui->printHolder), gtkNewWebView(&ui->htmlPrint, &ui->htmlView));
    gtk_widget_show_all(ui->printHolder);

    // The signature-information sheet, opened by the toolbar's view-signature item.
    gtkLoadCertSheet(&ui->delegate, &ui->btnViewCert, GTK_WINDOW(ui->mainWindow));
    g_signal_connect(ui->mainWindow, "delete-event", G_CALLBACK(windowDeleted), ui);
    g_signal_connect(ui->mainWindow, "destroy", G_CALLBACK(windowDestroyed), ui);
    // The toolbar is registered before the validation below, which does nothing without it.
    gtkSetToolbar(&ui->toolbar);
    gtk_widget_show_all(ui->mainWindow);
    ui->doc.windowControllerDidLoadNib();
    gtkValidateToolbar();
    ui->delegate.applicationDidFinishLaunching();
    return ui;
}

void gtkUnloadInterface(cGtkInterface* ui) {
    if (!ui) return;
    gtkSetToolbar(nullptr);
    gtkUnloadCertSheet(ui->delegate.certPanel);
    if (ui->printHolder) gtk_widget_destroy(ui->printHolder);
    // This handle is null if the window manager's close already destroyed the window, so the
    // window is never destroyed twice.
    if (ui->mainWindow) gtk_widget_destroy(ui->mainWindow);
    gtkUninstallPlatform();
    // Destroying the window runs windowDestroyed, which writes into ui, so ui is deleted only
    // after that.
    delete ui;
}

int gtkApplicationMain(int argc, char** argv, void (*started)(cGtkInterface* ui)) {
    // Without a display nothing is built, and the exit status is 1.
    if (!gtk_init_check(&argc, &argv)) {
        g_printerr("kivo: cannot open the display\n");
        return 1;
    }
    cGtkInterface* ui = gtkLoadInterface();
    if (started) started(ui);
    gtk_main();
    // gtk_main returns after gtk_main_quit, for example when the last window closes and the
    // delegate asks for that.
    ui->delegate.applicationWillTerminate();
    gtkUnloadInterface(ui);
    return 0;
}
