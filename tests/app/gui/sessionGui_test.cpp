// One session of the desktop application under a real X display, driven from inside the process through
// the real dialogs: every outcome of the open sequence (cancelled chooser, a file that is not a PDF, a PDF
// without KIVO image, a wrong password, an update offer whose download fails and one whose download
// succeeds, a partial-QR document, a bad signature, a verified document), then paging, printing the page and
// printing all pages to PDF files. GLib and GTK warnings and criticals fail it (guiTestSupport.h).
//
// Around the dialogs it checks what the screen shows: the file chooser has left the window list and the X
// server, and the main window has painted a frame, before the chosen file is read; no alert is left on the
// screen when the next dialog runs; the status area and the page view keep their heights whatever the status
// line says; printing all pages starts no second web process. It prints the session's memory (resident
// sizes of this process and its WebKit processes) before and after printing all pages.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <gdk/gdkx.h>
#include <webkit2/webkit2.h>
#include <X11/Xlib.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/gtk/gtkInterface.h"
#include "app/gtk/gtkPlatform.h"
#include "tests/app/appTestSupport.h"
#include "tests/app/gui/guiTestSupport.h"

namespace {

using guitest::findToplevel;

// An alert the open sequence is expected to show, and how the user answers it.
struct cAnswer {
    std::string text;
    std::string typed;  // typed into the alert's text field
    int button = 1000;

    cAnswer(const std::string& alertText = "", const std::string& typedText = "") : text(alertText), typed(typedText) {}
};

// One open of the session. file "" cancels the chooser.
struct cOpenCase {
    std::string file;
    std::vector<cAnswer> answers;
    std::string outcome;          // the status line after "執行狀態："
    bool packageOnService = false;  // the update package can be downloaded

    cOpenCase(const std::string& path, const std::vector<cAnswer>& alerts, const std::string& status,
              bool package = false)
        : file(path), answers(alerts), outcome(status), packageOnService(package) {}
};

struct cSeen {
    std::string alerts;             // "text[typed]" of every alert answered, one per line
    std::string status;
    std::string statusTooltip;
    int statusAreaHeight = 0;
    int pageViewHeight = 0;
};

enum class cStep { open, chooser, dialogs, settle, forward, back, printPage, printAll, done };

struct cSession {
    cGtkInterface* ui = nullptr;
    guitest::cGuiSamples* samples = nullptr;
    std::vector<cOpenCase> cases;
    std::vector<cSeen> seen;
    size_t current = 0;
    size_t answered = 0;
    cStep step = cStep::open;
    int stepTicks = 0;
    bool stuck = false;
    std::string stuckAt;

    // Probes at the platform's entry points.
    unsigned long chooserXid = 0;
    gint64 framesAtAnswer = -1;
    int panelCloses = 0;
    int choosersLeftAtClose = 0;       // file choosers still in the window list when the shell closed one
    int chooserXWindowsAtClose = 0;    // ... or still on the X server
    int closesBeforeARedraw = 0;       // closes before the main window had painted a frame after the answer
    int dialogsLeftAtAlert = 0;        // alerts or choosers still listed when an alert began
    gint64 framesAtAlertAnswer = -1;
    int alertsEndedBeforeARedraw = 0;  // alerts that handed back to the sequence before the window painted
    int alertsLeftAtReturn = 0;        // alerts still listed when the sequence went on
    std::string opened;                // files handed to the system

    std::string pagePdf;
    std::string allPagesPdf;
    std::string secondPage;
    long memoryBeforePrintAll = 0;
    long memoryAfterPrintAll = 0;
    std::string memoryEachBefore;
    std::string memoryEachAfter;
    int webProcessesAfterPrintAll = -1;
};

cSession gSession;
cPlatform gOriginal;

gint64 frameCounter() {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(gSession.ui->mainWindow);
    return clock ? gdk_frame_clock_get_frame_counter(clock) : -1;
}

int listedDialogs(GType type) {
    GList* windows = gtk_window_list_toplevels();
    int count = 0;
    for (GList* item = windows; item; item = item->next) {
        if (G_TYPE_CHECK_INSTANCE_TYPE(item->data, type)) count++;
    }
    g_list_free(windows);
    return count;
}

// Whether an X window is still among the root window's children (the server has handled every request).
bool xWindowExists(unsigned long xid) {
    GdkDisplay* display = gdk_display_get_default();
    gdk_display_sync(display);
    Display* x = gdk_x11_display_get_xdisplay(display);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    bool found = false;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; i++) found = found || children[i] == xid;
        if (children) XFree(children);
    }
    return found;
}

// The shell closes the panel first thing in its completion handler, before it reads the file.
void closePanelProbe(cOpenPanel* panel) {
    cSession& s = gSession;
    s.panelCloses++;
    s.choosersLeftAtClose += listedDialogs(GTK_TYPE_FILE_CHOOSER_DIALOG);
    if (s.chooserXid && xWindowExists(s.chooserXid)) s.chooserXWindowsAtClose++;
    if (frameCounter() <= s.framesAtAnswer) s.closesBeforeARedraw++;
    gOriginal.closeOpenPanel(panel);
}

int alertProbe(cAlert* alert) {
    cSession& s = gSession;
    s.dialogsLeftAtAlert += listedDialogs(GTK_TYPE_MESSAGE_DIALOG) + listedDialogs(GTK_TYPE_FILE_CHOOSER_DIALOG);
    int result = gOriginal.runAlert(alert);
    // The sequence goes on (and may block) only once the alert is gone and the window has painted.
    s.alertsLeftAtReturn += listedDialogs(GTK_TYPE_MESSAGE_DIALOG);
    if (frameCounter() <= s.framesAtAlertAnswer) s.alertsEndedBeforeARedraw++;
    return result;
}

bool openProbe(const char* path) {
    gSession.opened += std::string(path) + "\n";
    return true;
}

std::string temporaryFolder() { return gSession.samples->dir.path; }

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// This process and its WebKit processes: the number of web processes, the sum of the resident sizes in kB,
// and each process's name and size.
int webProcesses(long* residentKb, std::string* each = nullptr) {
    std::string self = std::to_string(getpid());
    long total = 0;
    int web = 0;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat = fileText("/proc/" + pid + "/stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::string name = stat.substr(stat.find('(') + 1, close - stat.find('(') - 1);
        std::istringstream rest(stat.substr(close + 2));
        std::string state, parent;
        rest >> state >> parent;
        bool mine = pid == self;
        bool webKit = parent == self && name.rfind("WebKit", 0) == 0;
        if (!mine && !webKit) continue;
        if (name.rfind("WebKitWebProces", 0) == 0) web++;
        std::string status = fileText("/proc/" + pid + "/status");
        size_t at = status.find("VmRSS:");
        long kb = at == std::string::npos ? 0 : atol(status.c_str() + at + 6);
        total += kb;
        if (each) *each += " " + (mine ? std::string("application") : name) + " " + std::to_string(kb) + " kB;";
    }
    if (proc) closedir(proc);
    if (residentKb) *residentKb = total;
    return web;
}

// Answers the print dialog once it offers the file printer; true when it did.
bool answerPrintDialog() {
    GtkWidget* dialog = findToplevel(GTK_TYPE_PRINT_UNIX_DIALOG);
    if (!dialog) return false;
    GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(dialog));
    if (!printer || !gtk_printer_is_virtual(printer)) return false;
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    return true;
}

bool pdfWritten(const std::string& path) {
    return commandOutput("pdfinfo '" + path + "' 2>/dev/null").find("Pages:") != std::string::npos;
}

void next(cStep step) {
    gSession.step = step;
    gSession.stepTicks = 0;
}

// Answers the next alert of the current case; an alert beyond the expected ones is closed with its first
// button and shows up in the recorded texts.
void answerAlert(GtkWidget* alert) {
    cSession& s = gSession;
    const cOpenCase& c = s.cases[s.current];
    cAnswer answer = s.answered < c.answers.size() ? c.answers[s.answered] : cAnswer{};
    s.answered++;
    std::string typed;
    if (GtkWidget* entry = guitest::findChild(alert, GTK_TYPE_ENTRY)) {
        gtk_entry_set_text(GTK_ENTRY(entry), answer.typed.c_str());
        typed = "[" + answer.typed + "]";
    }
    s.seen[s.current].alerts += guitest::alertText(alert) + typed + "\n";
    s.framesAtAlertAnswer = frameCounter();
    gtk_dialog_response(GTK_DIALOG(alert), answer.button);
}

void startCase() {
    cSession& s = gSession;
    const cOpenCase& c = s.cases[s.current];
    s.seen.push_back(cSeen());
    s.answered = 0;
    std::string package = s.samples->dir.file("files/KIVO.pkg");
    if (c.packageOnService) {
        apptest::writeFile(package, "update package\n");
    } else {
        std::remove(package.c_str());
    }
    gtk_label_set_text(GTK_LABEL(s.ui->statusLabel), "");  // the outcome of this open replaces it
    guitest::click(&s.ui->btnOpenKivo);
    next(cStep::chooser);
}

gboolean cancelChooser(gpointer chooser) {
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    return G_SOURCE_REMOVE;
}

void answerChooser() {
    cSession& s = gSession;
    const cOpenCase& c = s.cases[s.current];
    GtkWidget* chooser = findToplevel(GTK_TYPE_FILE_CHOOSER_DIALOG);
    if (!chooser || !gtk_widget_get_realized(chooser)) return;
    if (!c.file.empty() && !guitest::chooseFile(chooser, c.file)) return;
    s.chooserXid = gdk_x11_window_get_xid(gtk_widget_get_window(chooser));
    s.framesAtAnswer = frameCounter();
    // From an idle callback of its own: were the open sequence to run inside the answer, the drive would
    // still tick in its dialogs' loops and see the chooser's traces.
    if (c.file.empty()) {
        g_idle_add(cancelChooser, chooser);
    } else {
        guitest::acceptLater(chooser);
    }
    next(cStep::dialogs);
}

void readOutcome() {
    cSession& s = gSession;
    if (GtkWidget* alert = findToplevel(GTK_TYPE_MESSAGE_DIALOG)) {
        answerAlert(alert);
        return;
    }
    std::string status = gtk_label_get_text(GTK_LABEL(s.ui->statusLabel));
    if (status.empty()) return;  // the open sequence has not ended yet
    s.seen[s.current].status = status;
    gchar* tooltip = gtk_widget_get_tooltip_text(s.ui->statusLabel);
    s.seen[s.current].statusTooltip = tooltip ? tooltip : "";
    g_free(tooltip);
    next(cStep::settle);
}

// One tick after the outcome the window has laid out its new status line.
void measureWindow() {
    cSession& s = gSession;
    s.seen[s.current].statusAreaHeight = gtk_widget_get_allocated_height(s.ui->statusArea);
    s.seen[s.current].pageViewHeight = gtk_widget_get_allocated_height(GTK_WIDGET(s.ui->htmlView.nativeHandle));
    s.current++;
    if (s.current < s.cases.size()) {
        startCase();
    } else {
        guitest::click(&s.ui->btnForward);
        next(cStep::forward);
    }
}

void pageAndPrint() {
    cSession& s = gSession;
    switch (s.step) {
    case cStep::forward:
        s.secondPage = s.ui->htmlView.html;
        guitest::click(&s.ui->btnBack);
        next(cStep::back);
        break;
    case cStep::back:
        // The first page has loaded before it is printed.
        if (s.stepTicks < 2 || webkit_web_view_is_loading(WEBKIT_WEB_VIEW(s.ui->htmlView.nativeHandle))) break;
        guitest::printToFile(s.pagePdf);
        guitest::clickLater(&s.ui->btnPrintPage);  // the print dialog runs inside this click
        next(cStep::printPage);
        break;
    case cStep::printPage:
        if (answerPrintDialog()) break;
        if (!pdfWritten(s.pagePdf) || findToplevel(GTK_TYPE_PRINT_UNIX_DIALOG)) break;
        webProcesses(&s.memoryBeforePrintAll, &s.memoryEachBefore);
        guitest::printToFile(s.allPagesPdf);
        guitest::click(&s.ui->btnPrintAll);  // the dialog opens once the joined pages have loaded
        next(cStep::printAll);
        break;
    case cStep::printAll:
        if (answerPrintDialog()) break;
        if (!pdfWritten(s.allPagesPdf) || findToplevel(GTK_TYPE_PRINT_UNIX_DIALOG)) break;
        s.webProcessesAfterPrintAll = webProcesses(&s.memoryAfterPrintAll, &s.memoryEachAfter);
        next(cStep::done);
        gtk_window_close(GTK_WINDOW(s.ui->mainWindow));  // closing the last window quits
        break;
    default:
        break;
    }
}

// One step of the drive every 100 ms; the modal dialogs run nested loops in which it keeps ticking. A step
// that waits longer than 30 s ends the session.
gboolean drive(gpointer) {
    cSession& s = gSession;
    if (s.step == cStep::done) return G_SOURCE_REMOVE;
    if (++s.stepTicks > 300) {
        s.stuck = true;
        s.stuckAt = "case " + std::to_string(s.current) + " step " + std::to_string(static_cast<int>(s.step));
        next(cStep::done);
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    switch (s.step) {
    case cStep::open:
        startCase();
        break;
    case cStep::chooser:
        answerChooser();
        break;
    case cStep::dialogs:
        readOutcome();
        break;
    case cStep::settle:
        measureWindow();
        break;
    default:
        pageAndPrint();
        break;
    }
    return G_SOURCE_CONTINUE;
}

void started(cGtkInterface* ui) {
    gSession.ui = ui;
    gOriginal = gPlatform;
    gPlatform.closeOpenPanel = closePanelProbe;
    gPlatform.runAlert = alertProbe;
    gPlatform.openWithSystem = openProbe;
    gPlatform.temporaryDirectory = temporaryFolder;
    guitest::startDrive(drive);
}

}  // namespace

TEST(SessionGui, EveryOpenPathPagingAndPrintingLeaveAQuietWellDrawnWindow) {
    if (!guitest::startGtk()) GTEST_SKIP() << "no X display";
    guitest::cGuiSamples samples;
    ASSERT_TRUE(samples.make("no-kivo,partial-qr,bad-signature,encrypted,update,encrypted-update,verified"));
    std::string notPdf = samples.dir.file("not-a.pdf");
    apptest::writeFile(notPdf, "plain text\n");
    cSession& s = gSession;
    s.samples = &samples;
    s.pagePdf = samples.dir.file("page.pdf");
    s.allPagesPdf = samples.dir.file("all-pages.pdf");
    const std::string verified = "檔案內容正確，驗章成功。";
    const std::string partial = "您的檔案部分頁面沒有QR Code，\n請點選左上方「檢視簽章資訊」，\n可確認每一頁驗章結果，驗章成功。";
    const std::string offer = "此份PDF提供新版的KIVO Quintar Reader下載點，是否下載安裝和更新?";
    s.cases = {
        {"", {}, "使用者取消作業！"},
        {notPdf, {}, "選取的檔案(" + notPdf + ")不是 pdf 格式！"},
        {samples.pdf("no-kivo"), {}, ""},
        {samples.pdf("encrypted"), {{"請輸入PDF密碼", "wrong"}, {"輸入的密碼不正確"}}, "輸入的密碼不正確"},
        {samples.pdf("partial-qr"), {{partial}}, partial},
        {samples.pdf("bad-signature"), {{"NORU認證簽章驗證失敗"}}, "NORU認證簽章驗證失敗"},
        {samples.pdf("update"), {{offer}, {"KIVO Quintar 更新失敗"}}, verified},
        {samples.pdf("encrypted-update"), {{"請輸入PDF密碼", "kivo"}, {offer}}, verified, true},
        {samples.pdf("verified"), {}, verified},
    };

    EXPECT_EQ(guitest::runApplication(started), 0);

    ASSERT_FALSE(s.stuck) << "stuck at " << s.stuckAt;
    ASSERT_EQ(s.seen.size(), s.cases.size());
    for (size_t i = 0; i < s.cases.size(); i++) {
        const cOpenCase& c = s.cases[i];
        std::string alerts;
        for (const cAnswer& answer : c.answers) {
            alerts += answer.text + (answer.text == "請輸入PDF密碼" ? "[" + answer.typed + "]" : "") + "\n";
        }
        EXPECT_EQ(s.seen[i].alerts, alerts) << "case " << i;
        EXPECT_EQ(s.seen[i].status, "執行狀態：" + c.outcome) << "case " << i;
        EXPECT_EQ(s.seen[i].statusTooltip, s.seen[i].status) << "case " << i;  // the whole text
        EXPECT_EQ(s.seen[i].statusAreaHeight, s.seen[0].statusAreaHeight) << "case " << i;
        EXPECT_EQ(s.seen[i].pageViewHeight, s.seen[0].pageViewHeight) << "case " << i;
    }
    EXPECT_GT(s.seen[0].statusAreaHeight, 0);

    // Every close of the chooser came after it had left the window list and the X server, and after the
    // main window had painted a frame without it.
    EXPECT_EQ(s.panelCloses, static_cast<int>(s.cases.size()));
    EXPECT_EQ(s.choosersLeftAtClose, 0);
    EXPECT_EQ(s.chooserXWindowsAtClose, 0);
    EXPECT_EQ(s.closesBeforeARedraw, 0);
    EXPECT_EQ(s.dialogsLeftAtAlert, 0);
    EXPECT_EQ(s.alertsLeftAtReturn, 0);
    EXPECT_EQ(s.alertsEndedBeforeARedraw, 0);
    EXPECT_EQ(s.opened, samples.dir.file("KIVO.pkg") + "\n");

    EXPECT_NE(s.secondPage.find("KIVO page 2"), std::string::npos);
    EXPECT_NE(commandOutput("pdftotext -enc UTF-8 '" + s.pagePdf + "' -").find("KIVO page 1"), std::string::npos);
    EXPECT_NE(commandOutput("pdfinfo '" + s.allPagesPdf + "'").find("Pages:           3"), std::string::npos);
    EXPECT_EQ(s.webProcessesAfterPrintAll, 1);
    printf("session memory (this process and its WebKit processes, resident): %ld kB before printing all pages, "
           "%ld kB after\n  before:%s\n  after:%s\n", s.memoryBeforePrintAll, s.memoryAfterPrintAll,
           s.memoryEachBefore.c_str(), s.memoryEachAfter.c_str());
    RecordProperty("MemoryBeforePrintAllKb", std::to_string(s.memoryBeforePrintAll));
    RecordProperty("MemoryAfterPrintAllKb", std::to_string(s.memoryAfterPrintAll));
}
