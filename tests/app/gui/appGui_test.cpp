// The desktop application under a real X display: the main window built by the GTK backend, driven from
// inside the process. It opens a sample document through the real file chooser, reads the status line,
// pages forward, and prints all pages through the real print dialog to a PDF file, which pdfinfo and
// pdftotext then read. Closing the main window ends the application.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <gdk/gdkx.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>

#include "app/gtk/gtkInterface.h"
#include "app/gtk/gtkPlatform.h"
#include "tests/app/appTestSupport.h"
#include "tests/app/gui/guiTestSupport.h"

namespace {

using guitest::acceptLater;
using guitest::click;
using guitest::findToplevel;

enum class cStep { clickOpen, chooseFile, readStatus, checkSecondPage, answerPrint, waitForPdf, done };

struct cDriver {
    cGtkInterface* ui = nullptr;
    cStep step = cStep::clickOpen;
    std::string document;
    std::string output;
    std::string status;
    std::string filterName;
    std::string secondPage;
    bool backEnabledAtStart = true;
    bool forwardEnabledAtStart = false;
    bool backEnabledOnSecond = false;
    bool printPanelShown = false;
    int ticks = 0;
};

cDriver gDriver;

bool sensitive(cToolbarItem* item) { return gtk_widget_get_sensitive(GTK_WIDGET(item->nativeHandle)); }

// One step of the drive, every 100 ms; the modal dialogs run nested loops in which it keeps ticking.
gboolean drive(gpointer) {
    cDriver& d = gDriver;
    guitest::stopWhenStuck(&d.ticks, "GUI drive", static_cast<int>(d.step));
    switch (d.step) {
    case cStep::clickOpen:
        d.backEnabledAtStart = sensitive(&d.ui->btnBack);
        click(&d.ui->btnOpenKivo);
        d.step = cStep::chooseFile;
        break;
    case cStep::chooseFile:
        if (GtkWidget* chooser = guitest::chooserWithFile(d.document)) {
            GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
            if (filter && gtk_file_filter_get_name(filter)) d.filterName = gtk_file_filter_get_name(filter);
            d.step = cStep::readStatus;
            acceptLater(chooser);  // runs the open sequence
        }
        break;
    case cStep::readStatus:
        d.status = gtk_label_get_text(GTK_LABEL(d.ui->statusLabel));
        if (d.status.empty()) break;  // the open sequence has not ended yet
        d.forwardEnabledAtStart = sensitive(&d.ui->btnForward);
        click(&d.ui->btnForward);
        d.step = cStep::checkSecondPage;
        break;
    case cStep::checkSecondPage:
        d.secondPage = d.ui->htmlView.html;
        d.backEnabledOnSecond = sensitive(&d.ui->btnBack);
        d.step = cStep::answerPrint;
        click(&d.ui->btnPrintAll);  // the print dialog opens once the joined pages have loaded
        break;
    case cStep::answerPrint:
        if (GtkWidget* dialog = findToplevel(GTK_TYPE_PRINT_UNIX_DIALOG)) {
            GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(dialog));
            if (printer && gtk_printer_is_virtual(printer)) {
                d.printPanelShown = true;
                d.step = cStep::waitForPdf;
                gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
            }
        }
        break;
    case cStep::waitForPdf:
        if (commandOutput("pdfinfo '" + d.output + "' 2>/dev/null").find("Pages:") != std::string::npos) {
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

TEST(AppGui, OpensPagesAndPrintsAVerifiedDocumentThroughTheRealDialogs) {
    if (!guitest::startGtk()) GTEST_SKIP() << "no X display";
    guitest::cGuiSamples samples;
    ASSERT_TRUE(samples.make("verified"));
    gDriver.document = samples.pdf("verified");
    gDriver.output = samples.dir.file("all-pages.pdf");
    guitest::printToFile(gDriver.output);

    EXPECT_EQ(guitest::runDrive(drive, &gDriver.ui), 0);

    EXPECT_EQ(gDriver.filterName, "pdf");
    EXPECT_EQ(gDriver.status, guitest::kVerifiedStatus);
    EXPECT_FALSE(gDriver.backEnabledAtStart);
    EXPECT_TRUE(gDriver.forwardEnabledAtStart);
    EXPECT_NE(gDriver.secondPage.find("KIVO page 2"), std::string::npos);
    EXPECT_TRUE(gDriver.backEnabledOnSecond);
    EXPECT_TRUE(gDriver.printPanelShown);
    std::string info = commandOutput("pdfinfo '" + gDriver.output + "'");
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
    std::string text = commandOutput("pdftotext -enc UTF-8 '" + gDriver.output + "' -");
    for (const char* expected : {"KIVO page 1", "KIVO page 2", "KIVO page 3", "測試文件 第 2 頁"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
    // Each page on a sheet of its own.
    std::string second = commandOutput("pdftotext -f 2 -l 2 -enc UTF-8 '" + gDriver.output + "' -");
    EXPECT_NE(second.find("KIVO page 2"), std::string::npos);
    EXPECT_EQ(second.find("KIVO page 1"), std::string::npos);
}

namespace {
// A page that would change its title by script, and leave itself for another page after half a second.
const char kHostilePage[] =
    "<html><head><title>static</title>"
    "<meta http-equiv='refresh' content='0; url=http://127.0.0.1:9/moved'>"
    "<script>document.title = 'script ran';</script></head>"
    "<body onload=\"document.title = 'handler ran'\" style='margin:0'>"
    "<a href='https://example.invalid/page' style='display:block;height:400px'>link</a></body></html>";

struct cPageCheck {
    cGtkInterface* ui = nullptr;
    int ticks = 0;
    int loadedTick = 0;  // the tick after which the page had finished loading
    int clickTick = 0;   // the tick of the last click, 0 before the first
    int finishedLoads = 0;
    std::string title;
    std::string uri;
    std::string visited;  // every URI the view began or committed to load
    std::string linksOpened;  // links handed to the user's browser
};

cPageCheck gPageCheck;

void pageLoaded(void*, cWebView*) { gPageCheck.finishedLoads++; }

void loadChanged(WebKitWebView* web, WebKitLoadEvent, gpointer) {
    const char* uri = webkit_web_view_get_uri(web);
    gPageCheck.visited += std::string(uri ? uri : "") + " ";
}

bool recordLink(const char* uri) {
    gPageCheck.linksOpened += std::string(uri) + " ";
    return true;
}

// Clicks into the page view with the X server's test extension, as a user would.
void clickLink(cGtkInterface* ui) {
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(GTK_WIDGET(ui->htmlView.nativeHandle), ui->mainWindow, 100, 100, &x, &y);
    unsigned long window = gdk_x11_window_get_xid(gtk_widget_get_window(ui->mainWindow));
    std::string command = "xdotool mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " +
                          std::to_string(y) + " click 1";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// Waits for the page to finish loading, then clicks its link (again every two seconds until the click
// reaches the page, which can take a while on a loaded machine), and ends a while after the link went out
// or after a generous time limit.
gboolean watchPage(gpointer) {
    cPageCheck& c = gPageCheck;
    c.ticks++;
    bool timeUp = c.ticks > 600;  // 60 s
    if (c.finishedLoads > 0 && !timeUp) {
        if (c.clickTick == 0 || (c.linksOpened.empty() && c.ticks - c.clickTick >= 20)) {
            if (c.ticks - c.loadedTick >= 5) {
                clickLink(c.ui);
                c.clickTick = c.ticks;
            }
        }
        if (c.linksOpened.empty() || c.ticks - c.clickTick < 15) return G_SOURCE_CONTINUE;
    } else if (!timeUp) {
        c.loadedTick = c.ticks + 1;
        return G_SOURCE_CONTINUE;
    }
    WebKitWebView* web = WEBKIT_WEB_VIEW(c.ui->htmlView.nativeHandle);
    c.title = webkit_web_view_get_title(web) ? webkit_web_view_get_title(web) : "";
    c.uri = webkit_web_view_get_uri(web) ? webkit_web_view_get_uri(web) : "";
    gtk_window_close(GTK_WINDOW(c.ui->mainWindow));
    return G_SOURCE_REMOVE;
}

void loadHostilePage(cGtkInterface* ui) {
    gPageCheck.ui = ui;
    gPlatform.openLink = recordLink;
    ui->htmlView.setFrameLoadDelegate(pageLoaded, nullptr);
    g_signal_connect(ui->htmlView.nativeHandle, "load-changed", G_CALLBACK(loadChanged), nullptr);
    ui->htmlView.loadHtmlString(kHostilePage);
    guitest::startDrive(watchPage);
}
}  // namespace

TEST(AppGui, PageViewRunsNoScriptAndStaysOnTheLoadedPage) {
    if (!guitest::startGtk()) GTEST_SKIP() << "no X display";
    EXPECT_EQ(guitest::runApplication(loadHostilePage), 0);
    EXPECT_EQ(gPageCheck.title, "static");
    EXPECT_EQ(gPageCheck.uri, "about:blank");
    EXPECT_EQ(gPageCheck.visited.find("127.0.0.1"), std::string::npos) << gPageCheck.visited;
    EXPECT_EQ(gPageCheck.visited.find("example.invalid"), std::string::npos) << gPageCheck.visited;
    EXPECT_EQ(gPageCheck.linksOpened, "https://example.invalid/page ");
    EXPECT_EQ(gPageCheck.finishedLoads, 1);
}

TEST(AppGui, DesktopEntryCarriesTheProjectVersion) {
    std::string version = apptest::projectVersion();
    ASSERT_FALSE(version.empty());
    std::string entry = readWholeFile(std::string(KIVO_BINARY_DIR) + "/app/kivo.desktop");
    EXPECT_NE(entry.find("\nX-KIVO-Version=" + version + "\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nExec=kivo\n"), std::string::npos);
    EXPECT_EQ(bundleInfoValue("CFBundleShortVersionString"), version);
}

namespace {
struct cPasswordDrive {
    cGtkInterface* ui = nullptr;
    std::string document;
    int step = 0;
    int ticks = 0;
    std::string prompt;
    bool entryFound = false;
    bool entryVisible = true;
    int entryWidth = 0;
    std::string status;
};

cPasswordDrive gPassword;

gboolean drivePassword(gpointer) {
    cPasswordDrive& d = gPassword;
    guitest::stopWhenStuck(&d.ticks, "password drive", d.step);
    if (d.step == 0) {
        click(&d.ui->btnOpenKivo);
        d.step = 1;
    } else if (d.step == 1) {
        if (GtkWidget* chooser = guitest::chooserWithFile(d.document)) {
            d.step = 2;
            acceptLater(chooser);
        }
    } else if (d.step == 2) {
        // Ticks here while the password prompt runs inside the open sequence.
        if (GtkWidget* alert = findToplevel(GTK_TYPE_MESSAGE_DIALOG)) {
            gchar* text = nullptr;
            g_object_get(alert, "text", &text, nullptr);
            d.prompt = text ? text : "";
            g_free(text);
            if (GtkWidget* entry = guitest::findChild(alert, GTK_TYPE_ENTRY)) {
                d.entryFound = true;
                d.entryVisible = gtk_entry_get_visibility(GTK_ENTRY(entry));
                gtk_widget_get_size_request(entry, &d.entryWidth, nullptr);
                gtk_entry_set_text(GTK_ENTRY(entry), "kivo");
            }
            d.step = 3;
            gtk_dialog_response(GTK_DIALOG(alert), 1000);
        }
    } else if (d.step == 3 && !findToplevel(GTK_TYPE_MESSAGE_DIALOG) && !findToplevel(GTK_TYPE_FILE_CHOOSER_DIALOG)) {
        std::string status = gtk_label_get_text(GTK_LABEL(d.ui->statusLabel));
        if (!status.empty()) {
            d.status = status;
            gtk_window_close(GTK_WINDOW(d.ui->mainWindow));
            return G_SOURCE_REMOVE;
        }
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

TEST(AppGui, PasswordPromptMasksWhatIsTyped) {
    if (!guitest::startGtk()) GTEST_SKIP() << "no X display";
    guitest::cGuiSamples samples;
    ASSERT_TRUE(samples.make("encrypted"));
    gPassword.document = samples.pdf("encrypted");
    EXPECT_EQ(guitest::runDrive(drivePassword, &gPassword.ui), 0);
    EXPECT_EQ(gPassword.prompt, "請輸入PDF密碼");
    EXPECT_TRUE(gPassword.entryFound);
    EXPECT_FALSE(gPassword.entryVisible);
    EXPECT_EQ(gPassword.entryWidth, 200);
    EXPECT_EQ(gPassword.status, guitest::kVerifiedStatus);
}
