/*
 * Builds the GTK form of the signature-information panel and installs its hooks in the platform
 * table. gtkLoadCertSheet creates the panel and a hidden modal dialog holding a hidden radio
 * button, one radio button per matrix row, three read-only fields and two buttons. It stores each
 * widget in the matching native handle, connects the panel to the delegate and the opening toolbar
 * item, and sets the sheet's platform entries. The shell's cells stay authoritative: syncRows
 * redraws the radio buttons from them, and gSyncing keeps these programmatic changes from counting
 * as clicks. The file-level globals tie every callback to the one loaded panel.
 */
#include "app/gtk/gtkCertSheet.h"

#define GCR_API_SUBJECT_TO_CHANGE
#include <gcr/gcr.h>

#include "app/AppDelegate.h"
#include "app/cCertPanel.h"
#include "app/cCertificate.h"
#include "app/gtk/gtkPlatform.h"
#include "app/gtk/gtkWidgetSlot.h"
#include "app/platform.h"

namespace {
// The panel every callback acts on. It is null before loading and after that panel is unloaded.
cCertPanel* gPanel = nullptr;
GtkWidget* gNoneRow = nullptr;     // the hidden radio button that is on while every row is off
GtkWidget* gViewer = nullptr;      // the certificate viewer while it runs
bool gSyncing = false;             // the shell is setting the rows: their signals are not the user's

// The radio buttons follow the cells: the cell that is on, or the hidden one when none is.
void syncRows() {
    // With no panel loaded the rows are left as they are.
    if (!gPanel) return;
    gSyncing = true;
    GtkWidget* active = gNoneRow;
    for (cButtonCell& cell : gPanel->rbCertGroup.cells) {
        GtkWidget* row = GTK_WIDGET(cell.nativeHandle);
        if (!row) continue;
        // A disabled cell's row is greyed out whatever its state.
        gtk_widget_set_sensitive(row, cell.enabled);
        // The first cell with state 1 wins. For example, states 0, 1, 1 make row 1 the active row.
        if (cell.state == 1 && active == gNoneRow) active = row;
    }
    // In a radio group, turning one button on turns the others off, so activating the hidden
    // button shows every row off. After the dialog is destroyed gNoneRow is null and nothing is
    // set.
    if (active) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(active), TRUE);
    gSyncing = false;
}

// Every click of a row is a choice, the row that is already on included (the enterprise row then shows
// the countersignature of a page that has one).
void rowClicked(GtkButton* button, gpointer data) {
    // Only a row that ends up on counts. The active test skips the signal of a row being turned
    // off, and gSyncing skips the shell's own set_active calls.
    if (gSyncing || !gPanel || !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button))) return;
    // The row index comes through the signal's user data, as set in buildRows.
    gPanel->rbCertGroup.userSelectedRow(GPOINTER_TO_INT(data));
    // The rows are redrawn from the cells after the selection, so the widgets match the shell's
    // state.
    syncRows();
}

// The user data is the cButton that newButton connected to this widget.
void buttonClicked(GtkButton*, gpointer data) { static_cast<cButton*>(data)->perform(); }

// The sheet's widgets die with its dialog: nothing of the panel keeps pointing at them.
void sheetDestroyed(GtkWidget*, gpointer data) {
    cCertPanel* panel = static_cast<cCertPanel*>(data);
    // The panel outlives its dialog. Nulling the handles makes syncRows and showButton skip the
    // widgets that are gone.
    for (cButtonCell& cell : panel->rbCertGroup.cells) cell.nativeHandle = nullptr;
    for (cTextField* field : {&panel->timeStamp, &panel->signature, &panel->serial}) field->nativeHandle = nullptr;
    panel->btnViewCert.nativeHandle = nullptr;
    panel->btnClose.nativeHandle = nullptr;
    gNoneRow = nullptr;
}

gboolean sheetDeleted(GtkWidget*, GdkEvent*, gpointer) {
    // Closing the dialog's window is the close button.
    if (gPanel) gPanel->btnClose.perform();
    // Returning TRUE stops GTK's default destruction of the dialog, so only the close button's
    // action decides what happens to it.
    return TRUE;
}

void beginSheet(cCertPanel* panel, cWindow* window) {
    GtkWidget* dialog = GTK_WIDGET(panel->nativeHandle);
    if (!dialog) return;
    // The dialog is made transient only for a window that has a native widget.
    if (window && window->nativeHandle) gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(window->nativeHandle));
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
}

void endSheet(cCertPanel* panel) {
    // The dialog is hidden, not destroyed, so beginSheet can show it again.
    if (panel->nativeHandle) gtk_widget_hide(GTK_WIDGET(panel->nativeHandle));
}

// A change to any single cell redraws every row.
void showButtonCell(cButtonCell*) { syncRows(); }

void showButton(cButton* button) {
    if (button->nativeHandle) gtk_widget_set_sensitive(GTK_WIDGET(button->nativeHandle), button->enabled);
}

// GCR's certificate widget for every certificate, in a modal dialog on the sheet, until it is closed.
void runCertificateViewer(const cCertificateArray* certificates) {
    // There is nothing to show for an empty list. A second call while a viewer runs returns at
    // once.
    if (!certificates || certificates->count() == 0 || gViewer) return;
    // The viewer sits on the sheet's dialog, or on no parent when the sheet has none.
    GtkWindow* parent = gPanel && gPanel->nativeHandle ? GTK_WINDOW(gPanel->nativeHandle) : nullptr;
    GtkWidget* dialog = gtk_dialog_new_with_buttons("憑證", parent,
                                                    static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                                    "關閉", GTK_RESPONSE_CLOSE, nullptr);
    gtk_window_set_default_size(GTK_WINDOW(dialog), 560, 520);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    for (const cCertificate* certificate : certificates->items) {
        GcrCertificate* gcr = gcr_simple_certificate_new(reinterpret_cast<const guchar*>(certificate->der.bytesBuf),
                                                         static_cast<gsize>(certificate->der.bytesLen));
        GcrCertificateWidget* widget = gcr_certificate_widget_new(gcr);
        // This function's reference is dropped once the certificate has been handed to the widget.
        g_object_unref(gcr);
        gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(widget), FALSE, FALSE, 0);
    }
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(scroller), box);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), scroller, TRUE, TRUE, 0);
    gtk_widget_show_all(dialog);
    // The viewer goes with the sheet when the sheet is destroyed while it runs: both slots then turn null.
    gtkTrackWidget(dialog, &gViewer);
    gtkTrackWidget(dialog, &dialog);
    // gtk_dialog_run blocks in a nested main loop until the close button answers or the dialog is
    // destroyed.
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtkDestroyTracked(&gViewer);
    gtkDestroyTracked(&dialog);
}

GtkWidget* newField(cTextField* field, bool multiLine) {
    GtkWidget* widget;
    if (multiLine) {
        widget = gtk_text_view_new();
        // The multi-line field is a read-only text view that wraps at word or character
        // boundaries.
        gtk_text_view_set_editable(GTK_TEXT_VIEW(widget), FALSE);
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(widget), GTK_WRAP_WORD_CHAR);
        gtk_text_view_set_left_margin(GTK_TEXT_VIEW(widget), 4);
    } else {
        widget = gtk_entry_new();
        // The one-line field is a read-only entry that takes the free width.
        gtk_editable_set_editable(GTK_EDITABLE(widget), FALSE);
        gtk_widget_set_hexpand(widget, TRUE);
    }
    // The widget becomes the field's native handle, through which the platform hooks reach it.
    field->nativeHandle = widget;
    return widget;
}

GtkWidget* newLabel(const char* text) {
    GtkWidget* label = gtk_label_new(text);
    // Labels are right-aligned and top-aligned, so the signature label stays level with the top of
    // its tall field.
    gtk_label_set_xalign(GTK_LABEL(label), 1.0f);
    gtk_widget_set_valign(label, GTK_ALIGN_START);
    return label;
}

GtkWidget* newButton(cButton* button) {
    GtkWidget* widget = gtk_button_new_with_label(button->title.c_str());
    g_signal_connect(widget, "clicked", G_CALLBACK(buttonClicked), button);
    // The initial sensitivity follows the button's state; later changes come through showButton.
    gtk_widget_set_sensitive(widget, button->enabled);
    button->nativeHandle = widget;
    return widget;
}

GtkWidget* buildRows(cCertPanel* panel) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    // The hidden button leads the radio group, so every visible row joins its group.
    gNoneRow = gtk_radio_button_new(nullptr);
    gtk_widget_set_no_show_all(gNoneRow, TRUE);
    gtk_box_pack_start(GTK_BOX(box), gNoneRow, FALSE, FALSE, 0);
    // One radio button per matrix row, each named by its row index and carrying that index to
    // rowClicked.
    for (int row = 0; row < cRadioMatrix::kRows; row++) {
        cButtonCell& cell = panel->rbCertGroup.cells[row];
        GtkWidget* radio = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(gNoneRow), cell.title.c_str());
        gtk_widget_set_name(radio, ("kivo.certRow" + std::to_string(row)).c_str());
        g_signal_connect(radio, "clicked", G_CALLBACK(rowClicked), GINT_TO_POINTER(row));
        gtk_box_pack_start(GTK_BOX(box), radio, FALSE, FALSE, 0);
        cell.nativeHandle = radio;
    }
    // The sheet starts with no visible row on.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(gNoneRow), TRUE);
    return box;
}

GtkWidget* buildFields(cCertPanel* panel) {
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
    gtk_grid_attach(GTK_GRID(grid), newLabel("簽章時間"), 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), newField(&panel->timeStamp, false), 1, 0, 1, 1);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
    // The signature field's scroller asks for at least 460 by 150 and grows with the dialog.
    gtk_widget_set_size_request(scroller, 460, 150);
    gtk_widget_set_hexpand(scroller, TRUE);
    gtk_widget_set_vexpand(scroller, TRUE);
    gtk_container_add(GTK_CONTAINER(scroller), newField(&panel->signature, true));
    gtk_grid_attach(GTK_GRID(grid), newLabel("簽章資訊"), 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), scroller, 1, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), newLabel("憑證序號"), 0, 2, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), newField(&panel->serial, false), 1, 2, 1, 1);
    return grid;
}
}  // namespace

cCertPanel* gtkLoadCertSheet(AppDelegate* delegate, cToolbarItem* openItem, GtkWindow* parent) {
    cCertPanel* panel = new cCertPanel();
    // gPanel is set before any widget exists, so callbacks fired during building already reach
    // this panel.
    gPanel = panel;
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), "簽章資訊");
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    gtk_window_set_type_hint(GTK_WINDOW(dialog), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_default_size(GTK_WINDOW(dialog), 600, 380);
    // Closing the window is routed to the close button, and destruction clears the panel's widget
    // handles.
    g_signal_connect(dialog, "delete-event", G_CALLBACK(sheetDeleted), nullptr);
    g_signal_connect(dialog, "destroy", G_CALLBACK(sheetDestroyed), panel);
    gtkTrackWidget(dialog, &panel->nativeHandle);

    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_container_set_border_width(GTK_CONTAINER(content), 12);
    gtk_box_set_spacing(GTK_BOX(content), 12);
    GtkWidget* top = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
    gtk_box_pack_start(GTK_BOX(top), buildRows(panel), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(top), buildFields(panel), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(content), top, TRUE, TRUE, 0);
    GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_END);
    gtk_box_set_spacing(GTK_BOX(buttons), 8);
    gtk_container_add(GTK_CONTAINER(buttons), newButton(&panel->btnViewCert));
    gtk_container_add(GTK_CONTAINER(buttons), newButton(&panel->btnClose));
    gtk_box_pack_start(GTK_BOX(content), buttons, FALSE, FALSE, 0);

    // Connection happens after every widget is built and its handle stored.
    connectCertPanel(delegate, panel, openItem);
    // resultMessage is an outlet without a use; it has no widget.
    gPlatform.beginSheet = beginSheet;
    gPlatform.endSheet = endSheet;
    gPlatform.showButtonCell = showButtonCell;
    gPlatform.showButton = showButton;
    gPlatform.runCertificateViewer = runCertificateViewer;
    return panel;
}

void gtkUnloadCertSheet(cCertPanel* panel) {
    if (!panel) return;
    // The dialog is destroyed first, so its destroy handler clears the handles while the panel
    // still exists. The panel is then deleted.
    gtkDestroyTracked(&panel->nativeHandle);
    // gPanel is cleared only when it is this panel.
    if (gPanel == panel) gPanel = nullptr;
    delete panel;
}

GtkWidget* gtkCertSheetDialog(cCertPanel* panel) { return panel ? GTK_WIDGET(panel->nativeHandle) : nullptr; }

// Null while no viewer is running.
GtkWidget* gtkCertificateViewerDialog() { return gViewer; }
