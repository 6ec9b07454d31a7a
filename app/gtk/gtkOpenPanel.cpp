#include "app/gtk/gtkOpenPanel.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/cOpenPanel.h"
#include "app/gtk/gtkCloseRequest.h"
#include "app/gtk/gtkPlatform.h"
#include "app/gtk/gtkRedraw.h"
#include "app/gtk/gtkWidgetSlot.h"
#include "app/platform.h"

namespace {
// On an entry: its Return answers at once; on the dialog: the default button taken away meanwhile.
const char kQuickAccept[] = "kivo-quick-accept";

// "pdf" becomes "*.[pP][dD][fF]": file types match their extension in any letter case.
std::string extensionPattern(const std::string& type) {
    std::string pattern = "*.";
    for (char c : type) {
        if (g_ascii_isalpha(c)) {
            pattern += '[';
            pattern += g_ascii_tolower(c);
            pattern += g_ascii_toupper(c);
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

// The panel's answer, kept until the window has redrawn without the panel.
struct cPanelAnswer {
    cOpenPanel* panel = nullptr;
    int result = 0;
    guint destroySource = 0;  // the idle call that destroys the dialog
};

cPanelAnswer* gAnswer = nullptr;  // the answer waiting for the redraw

// The answered dialog is destroyed once the emission that answered has returned (the chooser goes on
// using its widgets after it asks for the answer), before the main loop hands out the next event.
gboolean destroyAnsweredDialog(gpointer) {
    if (!gAnswer) return G_SOURCE_REMOVE;
    gAnswer->destroySource = 0;
    gtkDestroyTracked(&gAnswer->panel->nativeHandle);
    gdk_display_flush(gdk_display_get_default());
    return G_SOURCE_REMOVE;
}

void dropAnswer(cPanelAnswer* answer) {
    if (answer->destroySource) g_source_remove(answer->destroySource);
    delete answer;
}

// Runs from the main loop once the window has drawn itself without the panel: the panel is gone from the
// screen and from the window list before the completion handler loads and verifies the file.
gboolean finishPanel(gpointer) {
    cPanelAnswer* answer = gAnswer;
    gAnswer = nullptr;
    if (!answer) return G_SOURCE_REMOVE;
    cOpenPanel* panel = answer->panel;
    int result = answer->result;
    dropAnswer(answer);
    gtkDestroyTracked(&panel->nativeHandle);
    // The open sequence runs now, blocking the main loop: a close of the window meanwhile is kept for its end.
    gtkSetWindowBusy(true);
    panel->finish(result);  // may close and delete the panel
    gtkSetWindowBusy(false);
    gtkValidateToolbar();
    return G_SOURCE_REMOVE;
}

// The panel answered (its buttons, Return, Escape or the window manager's close). The rest of the open
// sequence blocks the main loop (password prompt, download, verification), so it does not run here, inside
// the event that ended the panel. The dialog leaves the screen now and is destroyed right after this
// emission, so that the events queued behind the one that answered (a key release, a focus change) find no
// widget of it. The sequence goes on once the window has redrawn without it. On Escape or the window
// manager's close, GTK destroys the dialog itself after this; the panel's slot then turns null.
void panelResponse(GtkDialog* dialog, gint response, gpointer data) {
    cOpenPanel* panel = static_cast<cOpenPanel*>(data);
    if (gAnswer) return;  // already answered
    int result = 0;
    if (response == GTK_RESPONSE_ACCEPT) {
        gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        if (file) {
            panel->chosenPath = file;
            result = kPanelOkButton;
            g_free(file);
        }
    }
    gAnswer = new cPanelAnswer{panel, result, 0};
    gAnswer->destroySource = g_idle_add_full(G_PRIORITY_HIGH, destroyAnsweredDialog, nullptr, nullptr);
    gtk_widget_hide(GTK_WIDGET(dialog));
    gdk_display_flush(gdk_display_get_default());
    gtkAfterRedraw(GTK_WIDGET(gtk_window_get_transient_for(GTK_WINDOW(dialog))), finishPanel, nullptr);
}

// Accepts as the open button does, without the quarter second that GTK shows a button pressed when it is
// activated rather than clicked (from Return, or from the chooser once it has checked a typed name).
void acceptNow(GtkWidget* dialog) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    if (button && gtk_widget_is_sensitive(button)) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
}

// The chooser has checked the typed name or the chosen row and asks for the answer: it is given now.
void chooserRequestsAnswer(GtkWidget*, gpointer dialog) { acceptNow(GTK_WIDGET(dialog)); }

// Return in an entry that activates the dialog's default (the typed location) accepts at once. The entry's
// own handler still runs in between (it takes in a completion shown in the entry), with the dialog's default
// taken away meanwhile: it then activates no button, which would answer a second time once its quarter
// second had passed.
void entryActivating(GtkEntry*, gpointer dialog) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    if (button && gtk_widget_has_default(button)) {
        g_object_set_data(G_OBJECT(dialog), kQuickAccept, button);
        gtk_window_set_default(GTK_WINDOW(dialog), nullptr);
    }
}

void entryActivated(GtkEntry*, gpointer dialog) {
    GtkWidget* button = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), kQuickAccept));
    if (!button) return;
    g_object_set_data(G_OBJECT(dialog), kQuickAccept, nullptr);
    gtk_window_set_default(GTK_WINDOW(dialog), button);
    acceptNow(GTK_WIDGET(dialog));
}

// The chooser makes its location entry when the user first types a path; it is caught when it takes focus.
void focusMoved(GtkWindow* dialog, GtkWidget* focus, gpointer) {
    if (!focus || !GTK_IS_ENTRY(focus) || !gtk_entry_get_activates_default(GTK_ENTRY(focus))) return;
    if (g_object_get_data(G_OBJECT(focus), kQuickAccept)) return;
    g_object_set_data(G_OBJECT(focus), kQuickAccept, GINT_TO_POINTER(1));
    g_signal_connect(focus, "activate", G_CALLBACK(entryActivating), dialog);
    g_signal_connect_after(focus, "activate", G_CALLBACK(entryActivated), dialog);
}

// Ctrl+L gives the focus to the new location entry a moment before the entry is realized; the release of the
// keys arrives in between. GTK drops a key event for a focus widget that is not realized, with a critical;
// it is dropped here instead, before it reaches the widget.
gboolean keyForUnrealizedFocus(GtkWidget* dialog, GdkEventKey*, gpointer) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
    return focus && !gtk_widget_get_realized(focus);
}

void connectChooser(GtkWidget* widget, gpointer dialog) {
    if (GTK_IS_FILE_CHOOSER_WIDGET(widget)) {
        g_signal_connect(widget, "response-requested", G_CALLBACK(chooserRequestsAnswer), dialog);
        // A double click on a file's row: the dialog has just activated its open button, which would answer a
        // quarter second later; the answer is given now, and the button goes with the answered dialog.
        g_signal_connect(widget, "file-activated", G_CALLBACK(chooserRequestsAnswer), dialog);
    } else if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), connectChooser, dialog);
    }
}

void setFilter(GtkWidget* dialog, const std::vector<std::string>& types) {
    if (types.empty()) return;
    GtkFileFilter* filter = gtk_file_filter_new();
    std::string name;
    for (const std::string& type : types) {
        gtk_file_filter_add_pattern(filter, extensionPattern(type).c_str());
        name += (name.empty() ? "" : ", ") + type;
    }
    gtk_file_filter_set_name(filter, name.c_str());
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(dialog), filter);
}
}  // namespace

void gtkBeginOpenPanel(cOpenPanel* panel, cWindow* window) {
    GtkWindow* parent = window && window->nativeHandle ? GTK_WINDOW(window->nativeHandle) : nullptr;
    GtkWidget* dialog = gtk_file_chooser_dialog_new("開啟 KIVO 文件", parent, GTK_FILE_CHOOSER_ACTION_OPEN,
                                                    "取消", GTK_RESPONSE_CANCEL, "開啟", GTK_RESPONSE_ACCEPT,
                                                    nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
    setFilter(dialog, panel->allowedFileTypes);
    gtkTrackWidget(dialog, &panel->nativeHandle);
    g_signal_connect(dialog, "response", G_CALLBACK(panelResponse), panel);
    g_signal_connect(dialog, "set-focus", G_CALLBACK(focusMoved), nullptr);
    g_signal_connect(dialog, "key-press-event", G_CALLBACK(keyForUnrealizedFocus), nullptr);
    g_signal_connect(dialog, "key-release-event", G_CALLBACK(keyForUnrealizedFocus), nullptr);
    connectChooser(dialog, dialog);
    gtk_widget_show(dialog);
}

void gtkCloseOpenPanel(cOpenPanel* panel) { gtkDestroyTracked(&panel->nativeHandle); }

void gtkDropOpenPanelAnswer() {
    if (gAnswer) dropAnswer(gAnswer);
    gAnswer = nullptr;
}
