#include "app/gtk/gtkPlatform.h"

#include <webkit2/webkit2.h>

#include <cstring>
#include <string>

#include "app/cAlert.h"
#include "app/cTextField.h"
#include "app/cToolbarItem.h"
#include "app/cWebView.h"
#include "app/gtk/gtkCloseRequest.h"
#include "app/gtk/gtkOpenPanel.h"
#include "app/gtk/gtkRedraw.h"
#include "app/gtk/gtkWidgetSlot.h"
#include "app/packageFolder.h"
#include "app/platform.h"

namespace {
cWindow* gParent = nullptr;
cToolbar* gToolbar = nullptr;
GtkPrintSettings* gPrintSettings = nullptr;
const char kOwnLoads[] = "kivo-own-loads";    // loads the shell asked for and the view has not begun
const char kLoadFailed[] = "kivo-load-failed";  // the running load failed or was cancelled

GtkWindow* parentWindow() { return gParent ? GTK_WINDOW(gParent->nativeHandle) : nullptr; }
GtkWidget* parentWidget() { return gParent ? GTK_WIDGET(gParent->nativeHandle) : nullptr; }

// The folder for the update package: one that only the user can write.
std::string temporaryDirectory() { return packageFolder(); }

bool openWithSystem(const char* path) {
    gchar* uri = g_filename_to_uri(path, nullptr, nullptr);
    if (!uri) return false;
    bool ok = g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
    g_free(uri);
    return ok;
}

GtkWidget* newAccessoryEntry(cTextField* field) {
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(entry), field->masked ? FALSE : TRUE);
    if (field->masked) gtk_entry_set_input_purpose(GTK_ENTRY(entry), GTK_INPUT_PURPOSE_PASSWORD);
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_entry_set_text(GTK_ENTRY(entry), field->text.c_str());
    gtk_widget_set_size_request(entry, field->frameWidth > 0 ? field->frameWidth : -1,
                                field->frameHeight > 0 ? field->frameHeight : -1);
    gtk_widget_set_halign(entry, GTK_ALIGN_START);
    gtkTrackWidget(entry, &field->nativeHandle);
    return entry;
}

int runAlert(cAlert* alert) {
    gtkHandBackEvents();  // the alert's loop hands out what the open sequence's checks read meanwhile
    GtkWidget* dialog = gtk_message_dialog_new(parentWindow(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               alert->warningStyle ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO,
                                               GTK_BUTTONS_NONE, "%s", alert->messageText.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "KIVO");
    if (!alert->informativeText.empty()) {
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", alert->informativeText.c_str());
    }
    for (size_t i = 0; i < alert->buttons.size(); i++) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), alert->buttons[i].c_str(),
                              kAlertFirstButtonReturn + static_cast<int>(i));
    }
    if (!alert->buttons.empty()) gtk_dialog_set_default_response(GTK_DIALOG(dialog), kAlertFirstButtonReturn);
    if (alert->accessory) {
        GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
        GtkWidget* entry = newAccessoryEntry(alert->accessory);
        gtk_container_add(GTK_CONTAINER(area), entry);
        gtk_widget_show(entry);
        gtk_widget_grab_focus(entry);
    }
    // The dialog may be destroyed while it runs (with its parent); the slot then turns null.
    gtkTrackWidget(dialog, &dialog);
    int result = gtk_dialog_run(GTK_DIALOG(dialog));
    if (alert->accessory && alert->accessory->nativeHandle) {
        alert->accessory->text = gtk_entry_get_text(GTK_ENTRY(alert->accessory->nativeHandle));
    }
    // The open sequence goes on right after the alert and may block (download, verification): the window
    // redraws without the alert first.
    if (dialog) {
        gtk_widget_hide(dialog);
        gtkWaitForRedraw(parentWidget());
    }
    gtkDestroyTracked(&dialog);  // the accessory's slot turns null with it
    return result;
}

void showFieldText(cTextField* field) {
    GtkWidget* widget = GTK_WIDGET(field->nativeHandle);
    if (!widget) return;
    const char* text = field->text.c_str();
    if (GTK_IS_ENTRY(widget)) {
        gtk_entry_set_text(GTK_ENTRY(widget), text);
    } else if (GTK_IS_LABEL(widget)) {
        gtk_label_set_text(GTK_LABEL(widget), text);
        // The label's area has a fixed height; its tooltip shows the whole text.
        gtk_widget_set_tooltip_text(widget, *text ? text : nullptr);
    } else if (GTK_IS_TEXT_VIEW(widget)) {
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget)), text, -1);
    }
}

void fetchFieldText(cTextField* field) {
    GtkWidget* widget = GTK_WIDGET(field->nativeHandle);
    if (widget && GTK_IS_ENTRY(widget)) field->text = gtk_entry_get_text(GTK_ENTRY(widget));
}

void loadHtml(cWebView* view, const char* html) {
    WebKitWebView* web = WEBKIT_WEB_VIEW(view->nativeHandle);
    if (!web) return;
    int own = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(web), kOwnLoads));
    g_object_set_data(G_OBJECT(web), kOwnLoads, GINT_TO_POINTER(own + 1));
    webkit_web_view_load_html(web, html, nullptr);
}

// A running print operation: its loop ends when the operation has finished or failed.
struct cPrintRun {
    GMainLoop* loop = nullptr;
    bool ended = false;
};

void printEnded(cPrintRun* run) {
    run->ended = true;
    g_main_loop_quit(run->loop);
}

void printFinished(WebKitPrintOperation*, gpointer run) { printEnded(static_cast<cPrintRun*>(run)); }

void printFailed(WebKitPrintOperation*, GError*, gpointer run) { printEnded(static_cast<cPrintRun*>(run)); }

// Shows the print panel for the view's whole document with the shared settings and, when the user prints,
// waits until the document has been printed.
void printWholeView(cWebView* view) {
    WebKitWebView* web = WEBKIT_WEB_VIEW(view->nativeHandle);
    if (!web) return;
    WebKitPrintOperation* operation = webkit_print_operation_new(web);
    webkit_print_operation_set_print_settings(operation, gtkSharedPrintSettings());
    cPrintRun run;
    run.loop = g_main_loop_new(nullptr, FALSE);
    gulong finished = g_signal_connect(operation, "finished", G_CALLBACK(printFinished), &run);
    gulong failed = g_signal_connect(operation, "failed", G_CALLBACK(printFailed), &run);
    if (webkit_print_operation_run_dialog(operation, parentWindow()) == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
        GtkPrintSettings* used = webkit_print_operation_get_print_settings(operation);
        if (used && used != gPrintSettings) {
            g_object_unref(gPrintSettings);
            gPrintSettings = gtk_print_settings_copy(used);
        }
        // An operation that ended before the wait begins is not waited for.
        if (!run.ended) g_main_loop_run(run.loop);
    }
    // The run lives on this stack: no later signal may reach it.
    g_signal_handler_disconnect(operation, finished);
    g_signal_handler_disconnect(operation, failed);
    g_main_loop_unref(run.loop);
    g_object_unref(operation);
}

void showToolbarItem(cToolbarItem* item) {
    if (item->nativeHandle) gtk_widget_set_sensitive(GTK_WIDGET(item->nativeHandle), item->enabled);
}

bool openLink(const char* uri) {
    GError* error = nullptr;
    bool ok = gtk_show_uri_on_window(parentWindow(), uri, GDK_CURRENT_TIME, &error);
    if (error) g_error_free(error);
    return ok;
}

// Links open in the user's browser; nothing else leaves the page.
void openInBrowser(WebKitNavigationAction* action) {
    if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) return;
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri) return;
    gchar* scheme = g_uri_parse_scheme(uri);
    bool external = scheme && (strcmp(scheme, "http") == 0 || strcmp(scheme, "https") == 0 ||
                               strcmp(scheme, "mailto") == 0);
    g_free(scheme);
    if (external && gPlatform.openLink) gPlatform.openLink(uri);
}

gboolean decidePolicy(WebKitWebView* web, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // content of an allowed load
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    int own = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(web), kOwnLoads));
    bool ownLoad = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && own > 0 &&
                   webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_OTHER &&
                   uri && strcmp(uri, "about:blank") == 0;
    if (ownLoad) {
        g_object_set_data(G_OBJECT(web), kOwnLoads, GINT_TO_POINTER(own - 1));
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    openInBrowser(action);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean loadFailed(WebKitWebView* web, WebKitLoadEvent, gchar*, GError*, gpointer) {
    g_object_set_data(G_OBJECT(web), kLoadFailed, GINT_TO_POINTER(1));
    return TRUE;  // no error page
}

void loadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_STARTED) g_object_set_data(G_OBJECT(web), kLoadFailed, nullptr);
    if (event != WEBKIT_LOAD_FINISHED) return;
    // A load that a newer one cancelled, or that failed, is not a finished load.
    if (g_object_get_data(G_OBJECT(web), kLoadFailed)) return;
    static_cast<cWebView*>(data)->reportLoadFinished();
}

gboolean noContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;  // its entries (reload, open link, back) would leave the loaded page
}
}  // namespace

void gtkInstallPlatform(cWindow* parent) {
    gParent = parent;
    gPlatform.infoValue = bundleInfoValue;
    gPlatform.temporaryDirectory = temporaryDirectory;
    gPlatform.openWithSystem = openWithSystem;
    gPlatform.openLink = openLink;
    gPlatform.beginOpenPanel = gtkBeginOpenPanel;
    gPlatform.closeOpenPanel = gtkCloseOpenPanel;
    gPlatform.runAlert = runAlert;
    gPlatform.showFieldText = showFieldText;
    gPlatform.fetchFieldText = fetchFieldText;
    gPlatform.loadHtml = loadHtml;
    gPlatform.printView = printWholeView;
    gPlatform.runPrintOperation = printWholeView;
    gPlatform.showToolbarItem = showToolbarItem;
    gPlatform.closeRequested = gtkCloseRequested;
    gPlatform.closeWindow = gtkCloseMainWindow;
    gtkWatchCloseRequests(parentWidget());
}

void gtkUninstallPlatform() {
    gtkCancelAfterRedraw();
    gtkDropOpenPanelAnswer();
    gtkStopWatchingCloseRequests();
    gParent = nullptr;
    gPlatform = cPlatform();
}

void gtkSetToolbar(cToolbar* toolbar) { gToolbar = toolbar; }

void gtkValidateToolbar() {
    if (gToolbar) gToolbar->validateVisibleItems();
}

namespace {
// Settings of the first web view; later views share them through their related view.
WebKitSettings* newPageSettings() {
    WebKitSettings* settings = webkit_settings_new();
    // The page HTML comes from the document, verified or not: it runs no script.
    webkit_settings_set_enable_javascript(settings, FALSE);
    webkit_settings_set_enable_javascript_markup(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // Static pages need no GPU. Composited rendering repaints the view only when the page process sends a
    // new frame, so a part of the page that a dialog or a tooltip uncovered stayed empty until then.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    return settings;
}
}  // namespace

GtkWidget* gtkNewWebView(cWebView* view, cWebView* related) {
    GtkWidget* widget;
    if (related && related->nativeHandle) {
        // Same page process, settings and content manager as the related view.
        widget = webkit_web_view_new_with_related_view(WEBKIT_WEB_VIEW(related->nativeHandle));
    } else {
        WebKitSettings* settings = newPageSettings();
        widget = webkit_web_view_new_with_settings(settings);
        g_object_unref(settings);
    }
    g_signal_connect(widget, "decide-policy", G_CALLBACK(decidePolicy), nullptr);
    g_signal_connect(widget, "load-failed", G_CALLBACK(loadFailed), nullptr);
    g_signal_connect(widget, "load-changed", G_CALLBACK(loadChanged), view);
    g_signal_connect(widget, "context-menu", G_CALLBACK(noContextMenu), nullptr);
    view->nativeHandle = widget;
    return widget;
}

GtkPrintSettings* gtkSharedPrintSettings() {
    if (!gPrintSettings) gPrintSettings = gtk_print_settings_new();
    return gPrintSettings;
}
