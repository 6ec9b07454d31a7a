// The open sequence's own loops while the main window is busy, under a real X display and through the real
// document window, file chooser and alerts: events that the sequence's close checks held come out in their
// order in an alert's loop and in the redraw wait that follows it, and the window manager's close of the main
// window that arrives while an alert runs, or while the window redraws after it, is kept and carried out once
// the alert is answered (no password is tried, no update is downloaded, the status line shows the cancel
// text and the application ends).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <string>

#include "app/gtk/gtkCloseRequest.h"
#include "app/gtk/gtkInterface.h"
#include "app/gtk/gtkPlatform.h"
#include "tests/app/gui/guiTestSupport.h"
#include "tests/app/gui/xInputSupport.h"

namespace {

using guitest::findToplevel;

const char kCancelStatus[] = "執行狀態：使用者取消作業！";
const char kPasswordPrompt[] = "請輸入PDF密碼";
const char kUpdateOffer[] = "此份PDF提供新版的KIVO Quintar Reader下載點，是否下載安裝和更新?";
const int kOkButton = 1000;

// One open of a document through the file chooser. answer is called on every tick while an alert of the open
// sequence is shown, with the alert's number in the open (0 for the first) and the ticks it has been shown;
// it returns true once it has answered the alert.
struct cOpenDrive {
    cGtkInterface* ui = nullptr;
    std::string document;
    bool (*answer)(GtkWidget* alert, int number, int shownTicks) = nullptr;
    guint source = 0;
    int step = 0;
    int ticks = 0;
    int endTicks = 0;
    GtkWidget* shown = nullptr;
    int shownTicks = 0;
    int alertCount = 0;
    std::string alerts;          // the text of every alert shown, one per line
    std::string status;          // the status line when the open sequence had ended, or when the window closed
    std::string statusAtClose;   // the status line when the main window closed
    int closes = 0;              // closes of the main window that reached GTK
    bool closedByDrive = false;  // the window still stood well after the open sequence ended
};

cOpenDrive gDrive;
cPlatform gOriginal;

void typeIntoAlert(GtkWidget* alert, const char* text) {
    if (GtkWidget* entry = guitest::findChild(alert, GTK_TYPE_ENTRY)) gtk_entry_set_text(GTK_ENTRY(entry), text);
}

bool respond(GtkWidget* alert) {
    gtk_dialog_response(GTK_DIALOG(alert), kOkButton);
    return true;
}

void handleAlert(GtkWidget* alert) {
    cOpenDrive& d = gDrive;
    if (alert != d.shown) {
        d.shown = alert;
        d.shownTicks = 0;
        d.alerts += guitest::alertText(alert) + "\n";
        d.alertCount++;
    }
    d.shownTicks++;
    if (d.answer(alert, d.alertCount - 1, d.shownTicks)) d.shown = nullptr;
}

gboolean mainWindowDeleted(GtkWidget*, GdkEvent*, gpointer) {
    cOpenDrive& d = gDrive;
    d.closes++;
    if (d.ui->statusLabel) d.statusAtClose = gtk_label_get_text(GTK_LABEL(d.ui->statusLabel));
    if (d.status.empty()) d.status = d.statusAtClose;
    return FALSE;  // the application's own handling goes on
}

// One step every 100 ms; the alerts' loops and the redraw wait run it too. Once the open sequence has ended,
// the application is given 3 s to close its window before the drive closes it.
gboolean driveOpen(gpointer) {
    cOpenDrive& d = gDrive;
    guitest::stopWhenStuck(&d.ticks, "close-during-open drive", d.step);
    if (d.step == 0) {
        guitest::click(&d.ui->btnOpenKivo);
        d.step = 1;
    } else if (d.step == 1) {
        if (GtkWidget* chooser = guitest::chooserWithFile(d.document)) {
            d.step = 2;
            guitest::acceptLater(chooser);
        }
    } else if (d.step == 2) {
        if (GtkWidget* alert = findToplevel(GTK_TYPE_MESSAGE_DIALOG)) {
            handleAlert(alert);
        } else if (d.ui->statusLabel && *gtk_label_get_text(GTK_LABEL(d.ui->statusLabel))) {
            d.status = gtk_label_get_text(GTK_LABEL(d.ui->statusLabel));
            d.step = 3;
        }
    } else if (++d.endTicks > 30) {
        d.closedByDrive = true;
        d.source = 0;
        gtk_window_close(GTK_WINDOW(d.ui->mainWindow));
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

void startOpenDrive(cGtkInterface* ui) {
    gDrive.ui = ui;
    gtk_label_set_text(GTK_LABEL(ui->statusLabel), "");
    g_signal_connect(ui->mainWindow, "delete-event", G_CALLBACK(mainWindowDeleted), nullptr);
    gDrive.source = g_timeout_add(100, driveOpen, nullptr);
}

// Runs the application over one open of document; started runs first (probes). Returns the exit status.
int runOpen(const std::string& document, bool (*answer)(GtkWidget*, int, int), void (*started)(cGtkInterface*)) {
    static void (*pendingStart)(cGtkInterface*);
    gDrive = cOpenDrive();
    gDrive.document = document;
    gDrive.answer = answer;
    pendingStart = started;
    int status = guitest::runApplication([](cGtkInterface* ui) {
        gOriginal = gPlatform;
        pendingStart(ui);
        startOpenDrive(ui);
    });
    if (gDrive.source) g_source_remove(gDrive.source);
    gDrive.source = 0;
    return status;
}

class CloseDuringOpenGui : public ::testing::Test {
protected:
    void SetUp() override {
        // Core input events, as the keys sent through the server are: without XInput 2, GDK translates them.
        gdk_disable_multidevice();
        if (!guitest::startGtk()) GTEST_SKIP() << "no X display";
    }
};

// ---- Events held by the close checks, handed out by an alert's loop and by the redraw wait ----

// A window of the test's own, in a window group of its own so that no grab of the application's dialogs
// takes its keys: the letters typed at it, in the order GTK handed them out.
struct cWitness {
    GtkWidget* window = nullptr;
    GtkWindowGroup* group = nullptr;
    std::string typed;
    std::string typedAtAlert;     // when the drive answered the password prompt
    std::string typedAfterAlert;  // when the alert's call returned to the open sequence (after the redraw wait)
    bool keysSent = false;
};

cWitness gWitness;

gboolean witnessKey(GtkWidget*, GdkEventKey* event, gpointer) {
    gunichar letter = gdk_keyval_to_unicode(event->keyval);
    if (letter) gWitness.typed += static_cast<char>(letter);
    return TRUE;
}

// The open sequence's first close check (before the password prompt) finds two keys waiting and holds them.
bool keysBeforeFirstCheck() {
    if (!gWitness.keysSent) {
        gWitness.keysSent = true;
        xinput::sendKeys(gWitness.window, "ab");
    }
    return gOriginal.closeRequested();
}

int alertThenRecord(cAlert* alert) {
    int result = gOriginal.runAlert(alert);
    gWitness.typedAfterAlert = gWitness.typed;
    return result;
}

void startWitness(cGtkInterface*) {
    gWitness.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(gWitness.window), 120, 60);
    gWitness.group = gtk_window_group_new();
    gtk_window_group_add_window(gWitness.group, GTK_WINDOW(gWitness.window));
    g_signal_connect(gWitness.window, "key-press-event", G_CALLBACK(witnessKey), nullptr);
    gtk_widget_show(gWitness.window);
    gPlatform.closeRequested = keysBeforeFirstCheck;
    gPlatform.runAlert = alertThenRecord;
}

// The password prompt: a few ticks after it came up (its loop has handed out what was held), the right
// password, two keys typed at the witness, a close check and the answer, then two more keys that arrive while
// the window redraws. The open sequence makes no check from inside an alert; the drive makes one here, so that
// events are held when the alert ends and only the redraw wait's hand-back brings them out ahead of the later
// keys.
bool answerWithKeys(GtkWidget* alert, int number, int shownTicks) {
    if (number > 0) return respond(alert);
    if (shownTicks < 3) return false;
    gWitness.typedAtAlert = gWitness.typed;
    typeIntoAlert(alert, "kivo");
    xinput::sendKeys(gWitness.window, "cd");
    EXPECT_FALSE(gPlatform.closeRequested());
    respond(alert);
    xinput::sendKeys(gWitness.window, "ef");
    return true;
}

}  // namespace

// Keys held by the open sequence's first check come out in the password prompt's loop, before the keys typed
// while it is up; keys held by a check during the prompt come out in the redraw wait, before the keys that
// arrive during it. The document then verifies.
TEST_F(CloseDuringOpenGui, HeldKeysComeOutInTheAlertsLoopAndInTheRedrawWaitInTheirOrder) {
    guitest::cGuiSamples samples;
    ASSERT_TRUE(samples.make("encrypted"));
    gWitness = cWitness();

    EXPECT_EQ(runOpen(samples.pdf("encrypted"), answerWithKeys, startWitness), 0);

    gtk_widget_destroy(gWitness.window);
    g_object_unref(gWitness.group);
    EXPECT_TRUE(gWitness.keysSent);
    EXPECT_EQ(gDrive.alerts, std::string(kPasswordPrompt) + "\n");
    EXPECT_EQ(gWitness.typedAtAlert, "ab");
    EXPECT_EQ(gWitness.typedAfterAlert, "abcdef");
    EXPECT_EQ(gWitness.typed, "abcdef");
    EXPECT_EQ(gDrive.status, guitest::kVerifiedStatus);
    EXPECT_TRUE(gDrive.closedByDrive);
}

// ---- The main window's close while an alert runs or while the window redraws after it ----

namespace {

enum class cCloseAt { alert, redraw };

struct cCloseCase {
    const char* sample;
    const char* alert;  // the one alert shown
    cCloseAt at;
};

struct cCloseSeen {
    cCloseAt at = cCloseAt::alert;
    std::string temporaryDirectory;
    bool windowStoodAtAnswer = false;  // the main window still stood when the alert was answered
    bool keptAtAnswer = false;         // the close check answered true then (closing while the alert ran)
    bool keptAfterAlert = false;       // ... or once the alert's call returned (closing during the redraw)
    std::string opened;                // files handed to the system
};

cCloseSeen gClose;

std::string closeTemporaryDirectory() { return gClose.temporaryDirectory; }

bool recordOpened(const char* path) {
    gClose.opened += std::string(path) + "\n";
    return true;
}

int alertThenCheck(cAlert* alert) {
    int result = gOriginal.runAlert(alert);
    if (gClose.at == cCloseAt::redraw) gClose.keptAfterAlert = gtkCloseRequested();
    return result;
}

void startCloseProbes(cGtkInterface*) {
    gPlatform.temporaryDirectory = closeTemporaryDirectory;
    gPlatform.openWithSystem = recordOpened;
    gPlatform.runAlert = alertThenCheck;
}

// The first alert: the wrong password (were it tried, its refusal would show) and the first button (the
// update's download). Closing while the alert runs: the window manager's close comes on the second tick and
// the alert is answered two ticks later. Closing during the redraw: it comes right after the answer, while the
// alert's loop ends and the redraw wait's loop begins. Any further alert is answered at once.
bool answerAndClose(GtkWidget* alert, int number, int shownTicks) {
    if (number > 0) return respond(alert);
    GtkWidget* mainWindow = gDrive.ui->mainWindow;
    if (gClose.at == cCloseAt::alert) {
        if (shownTicks == 2) xinput::sendClose(mainWindow);
        if (shownTicks < 4) return false;
        gClose.windowStoodAtAnswer = gDrive.ui->mainWindow != nullptr && gtk_widget_get_visible(alert);
        gClose.keptAtAnswer = gtkCloseRequested();
        typeIntoAlert(alert, "wrong");
        return respond(alert);
    }
    gClose.windowStoodAtAnswer = true;
    typeIntoAlert(alert, "wrong");
    respond(alert);
    xinput::sendClose(mainWindow);
    return true;
}

bool downloadAsked(const guitest::cGuiSamples& samples) {
    for (const std::string& line : samples.service.requests()) {
        if (line.find("KIVO.pkg") != std::string::npos) return true;
    }
    return false;
}

}  // namespace

// The close is kept while the password prompt or the update offer runs, and while the window redraws after
// it; once the question is answered the open stops: no password try, no download, no further alert. The
// status line shows the cancel text when the window closes, and the application ends by itself.
TEST_F(CloseDuringOpenGui, ACloseDuringAnAlertOrTheRedrawAfterItIsCarriedOutOnceTheAlertIsAnswered) {
    guitest::cGuiSamples samples;
    ASSERT_TRUE(samples.make("encrypted,update"));
    apptest::writeFile(samples.dir.file("files/KIVO.pkg"), "update package\n");  // a download would succeed
    const cCloseCase cases[] = {
        {"encrypted", kPasswordPrompt, cCloseAt::alert},
        {"encrypted", kPasswordPrompt, cCloseAt::redraw},
        {"update", kUpdateOffer, cCloseAt::alert},
        {"update", kUpdateOffer, cCloseAt::redraw},
    };
    for (const cCloseCase& c : cases) {
        std::string name = std::string(c.sample) + (c.at == cCloseAt::alert ? " closed during the alert"
                                                                            : " closed during the redraw");
        gClose = cCloseSeen();
        gClose.at = c.at;
        gClose.temporaryDirectory = samples.dir.file(name);
        std::filesystem::create_directories(gClose.temporaryDirectory);

        EXPECT_EQ(runOpen(samples.pdf(c.sample), answerAndClose, startCloseProbes), 0) << name;

        EXPECT_EQ(gDrive.alerts, std::string(c.alert) + "\n") << name;
        EXPECT_TRUE(gClose.windowStoodAtAnswer) << name;
        EXPECT_TRUE(c.at == cCloseAt::alert ? gClose.keptAtAnswer : gClose.keptAfterAlert) << name;
        EXPECT_EQ(gDrive.status, kCancelStatus) << name;
        EXPECT_EQ(gDrive.statusAtClose, kCancelStatus) << name;
        EXPECT_EQ(gDrive.closes, 1) << name;
        EXPECT_FALSE(gDrive.closedByDrive) << name;
        EXPECT_EQ(gClose.opened, "") << name;
        EXPECT_FALSE(std::filesystem::exists(gClose.temporaryDirectory + "/KIVO.pkg")) << name;
    }
    EXPECT_FALSE(downloadAsked(samples));
}
