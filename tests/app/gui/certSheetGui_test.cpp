// The signature-information sheet of the desktop application under a real X display: opens a verified
// sample document through the file chooser, opens the sheet from the toolbar, reads its rows and fields,
// chooses the authority's row, opens GCR's certificate viewer on the signer certificate, closes it and
// the sheet. While the sheet is up, a window of another X client covers part of the page view and goes: the
// page view shows the page there again at once (it is not left empty until the sheet ends).
// With KIVO_SHEET_SCREENSHOTS set to a folder, the sheet and the viewer are saved there as
// sheet.png and viewer.png (scripts/screenshot-sheet.sh).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <X11/Xlib.h>

#define GCR_API_SUBJECT_TO_CHANGE
#include <gcr/gcr.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/cCertPanel.h"
#include "app/gtk/gtkCertSheet.h"
#include "app/gtk/gtkInterface.h"
#include "tests/app/appTestSupport.h"
#include "tests/app/gui/guiTestSupport.h"

namespace {

enum class cStep { clickOpen, chooseFile, openSheet, readSheet, chooseAuthority, openViewer, coverPage, uncoverPage,
                   checkPage, closeSheet, done };

struct cSheetDrive {
    cGtkInterface* ui = nullptr;
    cStep step = cStep::clickOpen;
    int ticks = 0;
    std::string document;
    std::string screenshots;
    std::string status;
    bool sheetShown = false;
    bool sheetModal = false;
    bool sheetOnMainWindow = false;
    std::string rowsAtOpen;  // per row: sensitive '+' or '-', then active '1' or '0'
    std::string userText;
    bool viewerEnabledAtOpen = true;
    std::string authorityText;
    std::string authoritySerial;
    std::string rechosenText;
    bool viewerEnabled = false;
    bool viewerShown = false;
    bool viewerHasCertificateWidget = false;
    std::string viewerSubject;
    bool sheetHiddenAfterClose = false;
    // The page view on the screen while the sheet is up; the strip of it below the sheet that another
    // client's window covered for a moment; whether the strip showed the page again afterwards.
    GdkPixbuf* pageBefore = nullptr;
    GdkRectangle pageRect{};
    GdkRectangle strip{};
    Display* otherClient = nullptr;
    Window cover = 0;
    int checkTicks = 0;
    bool pageRepainted = false;
};

cSheetDrive gDrive;

std::string textOf(cTextField* field) {
    GtkWidget* widget = GTK_WIDGET(field->nativeHandle);
    if (GTK_IS_ENTRY(widget)) return gtk_entry_get_text(GTK_ENTRY(widget));
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string value = text ? text : "";
    g_free(text);
    return value;
}

std::string rowsOf(cCertPanel* panel) {
    std::string rows;
    for (cButtonCell& cell : panel->rbCertGroup.cells) {
        GtkWidget* radio = GTK_WIDGET(cell.nativeHandle);
        rows += gtk_widget_get_sensitive(radio) ? '+' : '-';
        rows += gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(radio)) ? '1' : '0';
    }
    return rows;
}

// A widget's rectangle on the screen.
GdkRectangle screenRect(GtkWidget* widget) {
    GdkRectangle rect{};
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    GdkWindow* window = gtk_widget_get_window(widget);
    if (gtk_widget_is_toplevel(widget)) allocation.x = allocation.y = 0;
    gdk_window_get_root_coords(window, allocation.x, allocation.y, &rect.x, &rect.y);
    rect.width = allocation.width;
    rect.height = allocation.height;
    return rect;
}

GdkPixbuf* screenPixels(const GdkRectangle& rect) {
    return gdk_pixbuf_get_from_window(gdk_get_default_root_window(), rect.x, rect.y, rect.width, rect.height);
}

// The part of the page view below the sheet, at most 80 pixels high.
GdkRectangle stripBelow(const GdkRectangle& sheet, const GdkRectangle& page) {
    GdkRectangle strip{sheet.x, sheet.y + sheet.height + 8, sheet.width, 80};
    GdkRectangle inPage{};
    return gdk_rectangle_intersect(&strip, &page, &inPage) ? inPage : GdkRectangle{};
}

// Maps a window of another X client over rect; the application has no part in it.
void coverWithOtherClient(cSheetDrive& d) {
    d.otherClient = XOpenDisplay(gdk_display_get_name(gdk_display_get_default()));
    if (!d.otherClient) return;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0xFF0000;
    d.cover = XCreateWindow(d.otherClient, DefaultRootWindow(d.otherClient), d.strip.x, d.strip.y,
                            static_cast<unsigned>(d.strip.width), static_cast<unsigned>(d.strip.height), 0,
                            CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                            &attributes);
    XMapRaised(d.otherClient, d.cover);
    XSync(d.otherClient, False);
}

void uncover(cSheetDrive& d) {
    if (!d.otherClient) return;
    XDestroyWindow(d.otherClient, d.cover);
    XCloseDisplay(d.otherClient);  // sends the request
    d.otherClient = nullptr;
}

// Whether the strip shows on the screen what the page view showed there before it was covered.
bool stripAsBefore(const cSheetDrive& d) {
    GdkPixbuf* now = screenPixels(d.strip);
    GdkPixbuf* before = gdk_pixbuf_new_subpixbuf(d.pageBefore, d.strip.x - d.pageRect.x, d.strip.y - d.pageRect.y,
                                                 d.strip.width, d.strip.height);
    bool same = now && before;
    int bytes = same ? gdk_pixbuf_get_n_channels(before) * d.strip.width : 0;
    for (int row = 0; same && row < d.strip.height; row++) {
        same = memcmp(gdk_pixbuf_get_pixels(now) + row * gdk_pixbuf_get_rowstride(now),
                      gdk_pixbuf_get_pixels(before) + row * gdk_pixbuf_get_rowstride(before), bytes) == 0;
    }
    if (now) g_object_unref(now);
    if (before) g_object_unref(before);
    return same;
}

gboolean quitLoop(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

// Saves the screen when screenshots were asked for, after the windows have had settle milliseconds to finish
// their drawing (the page view draws in its own process, radio buttons animate). Test runs never wait here.
void screenshot(const char* name, int settle) {
    if (gDrive.screenshots.empty()) return;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_timeout_add(settle, quitLoop, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    std::string command = "import -window root '" + gDrive.screenshots + "/" + name + "'";
    if (std::system(command.c_str()) != 0) fprintf(stderr, "screenshot %s failed\n", name);
}

// Clicks that may run a modal loop go through an idle callback of their own, so that the drive keeps
// ticking inside that loop.
gboolean clickLater(gpointer widget) {
    gtk_button_clicked(GTK_BUTTON(widget));
    return G_SOURCE_REMOVE;
}

gboolean drive(gpointer) {
    cSheetDrive& d = gDrive;
    guitest::stopWhenStuck(&d.ticks, "sheet drive", static_cast<int>(d.step));
    cCertPanel* panel = d.ui->delegate.certPanel;
    GtkWidget* sheet = gtkCertSheetDialog(panel);
    switch (d.step) {
    case cStep::clickOpen:
        guitest::click(&d.ui->btnOpenKivo);
        d.step = cStep::chooseFile;
        break;
    case cStep::chooseFile:
        if (GtkWidget* chooser = guitest::chooserWithFile(d.document)) {
            gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);  // the open sequence follows
            d.step = cStep::openSheet;
        }
        break;
    case cStep::openSheet:
        d.status = gtk_label_get_text(GTK_LABEL(d.ui->statusLabel));
        if (d.status.empty()) break;  // the open sequence has not ended yet
        guitest::click(&d.ui->btnViewCert);  // the toolbar item
        d.step = cStep::readSheet;
        break;
    case cStep::readSheet:
        if (sheet && gtk_widget_get_visible(sheet)) {
            d.sheetShown = true;
            d.sheetModal = gtk_window_get_modal(GTK_WINDOW(sheet));
            d.sheetOnMainWindow = gtk_window_get_transient_for(GTK_WINDOW(sheet)) == GTK_WINDOW(d.ui->mainWindow);
            d.rowsAtOpen = rowsOf(panel);
            d.userText = textOf(&panel->signature);
            d.viewerEnabledAtOpen = gtk_widget_get_sensitive(GTK_WIDGET(panel->btnViewCert.nativeHandle));
            gtk_button_clicked(GTK_BUTTON(panel->rbCertGroup.cells[2].nativeHandle));  // as the user would
            d.step = cStep::chooseAuthority;
        }
        break;
    case cStep::chooseAuthority:
        d.authorityText = textOf(&panel->signature);
        d.authoritySerial = textOf(&panel->serial);
        d.viewerEnabled = gtk_widget_get_sensitive(GTK_WIDGET(panel->btnViewCert.nativeHandle));
        // A click on the row that is already on chooses it again.
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(panel->signature.nativeHandle)), "", -1);
        gtk_button_clicked(GTK_BUTTON(panel->rbCertGroup.cells[2].nativeHandle));
        d.rechosenText = textOf(&panel->signature);
        screenshot("sheet.png", 500);
        d.pageRect = screenRect(GTK_WIDGET(d.ui->htmlView.nativeHandle));
        d.pageBefore = screenPixels(d.pageRect);
        g_idle_add(clickLater, panel->btnViewCert.nativeHandle);
        d.step = cStep::openViewer;
        break;
    case cStep::openViewer:
        if (GtkWidget* viewer = gtkCertificateViewerDialog()) {
            d.viewerShown = gtk_widget_get_visible(viewer);
            GtkWidget* widget = guitest::findChild(viewer, GCR_TYPE_CERTIFICATE_WIDGET);
            d.viewerHasCertificateWidget = widget != nullptr;
            if (widget) {
                GcrCertificate* certificate = gcr_certificate_widget_get_certificate(GCR_CERTIFICATE_WIDGET(widget));
                gchar* subject = certificate ? gcr_certificate_get_subject_cn(certificate) : nullptr;
                d.viewerSubject = subject ? subject : "";
                g_free(subject);
            }
            screenshot("viewer.png", 1000);
            gtk_dialog_response(GTK_DIALOG(viewer), GTK_RESPONSE_CLOSE);
            d.step = cStep::coverPage;
        }
        break;
    case cStep::coverPage:
        if (gtkCertificateViewerDialog()) break;
        d.strip = stripBelow(screenRect(sheet), d.pageRect);
        if (d.strip.width > 0 && d.strip.height > 0) coverWithOtherClient(d);
        d.step = cStep::uncoverPage;
        break;
    case cStep::uncoverPage:
        uncover(d);
        d.step = cStep::checkPage;
        break;
    case cStep::checkPage:
        d.pageRepainted = d.strip.height > 0 && stripAsBefore(d);
        if (d.pageRepainted || ++d.checkTicks > 30) d.step = cStep::closeSheet;
        break;
    case cStep::closeSheet:
        if (!gtkCertificateViewerDialog()) {
            gtk_button_clicked(GTK_BUTTON(panel->btnClose.nativeHandle));
            d.sheetHiddenAfterClose = !gtk_widget_get_visible(sheet);
            d.step = cStep::done;
            gtk_window_close(GTK_WINDOW(d.ui->mainWindow));  // closing the last window quits
            return G_SOURCE_REMOVE;
        }
        break;
    case cStep::done:
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

TEST(CertSheetGui, OpensTheSheetAndTheCertificateViewerOnAVerifiedPage) {
    if (!guitest::startGtk()) GTEST_SKIP() << "no X display";
    guitest::cGuiSamples samples;
    ASSERT_TRUE(samples.make("verified"));
    cScopedEnv zone("TZ", "UTC");
    gDrive.document = samples.pdf("verified");
    if (const char* folder = getenv("KIVO_SHEET_SCREENSHOTS")) gDrive.screenshots = folder;

    EXPECT_EQ(guitest::runDrive(drive, &gDrive.ui), 0);

    EXPECT_EQ(gDrive.status, guitest::kVerifiedStatus);
    EXPECT_TRUE(gDrive.sheetShown);
    EXPECT_TRUE(gDrive.sheetModal);
    EXPECT_TRUE(gDrive.sheetOnMainWindow);
    // Signature kind 0x50: the user's row and the authority's row, the user's on.
    EXPECT_EQ(gDrive.rowsAtOpen, "+1-0+0");
    // The samples' user record carries no certificate: its issuer and serial number.
    EXPECT_EQ(gDrive.userText, "Delvaro簽章資訊: 驗證失敗\r\n憑證簽發單位: KIVO TEST CA\r\n憑證序號: 0123456789");
    EXPECT_FALSE(gDrive.viewerEnabledAtOpen);
    EXPECT_EQ(gDrive.authorityText.rfind("Delvaro簽章資訊: 驗證成功\r\n簽署單位: KIVO TEST PAGE SIGNER\r\n"
                                         "憑證簽發單位: KIVO TEST CERTIFICATION AUTHORITY\r\n憑證序號: 4B1D0A01\r\n"
                                         "憑證效期: ",
                                         0),
              0u)
        << gDrive.authorityText;
    EXPECT_EQ(gDrive.rechosenText, gDrive.authorityText);
    EXPECT_EQ(gDrive.authoritySerial, "4B1D0A01");
    EXPECT_TRUE(gDrive.viewerEnabled);
    EXPECT_TRUE(gDrive.viewerShown);
    EXPECT_TRUE(gDrive.viewerHasCertificateWidget);
    EXPECT_EQ(gDrive.viewerSubject, "KIVO Test Page Signer");
    EXPECT_TRUE(gDrive.sheetHiddenAfterClose);
    EXPECT_GT(gDrive.strip.width * gDrive.strip.height, 0);
    EXPECT_TRUE(gDrive.pageRepainted);
    if (gDrive.pageBefore) g_object_unref(gDrive.pageBefore);
}
