// The file chooser of the GTK backend against a second answer. A double click on a file's row answers at
// once, and the open button that the dialog activated meanwhile would answer again a quarter second later:
// the first answer stands while the main window redraws, and the answered dialog is gone before the main loop
// hands out another event, so that nothing of it can answer again.
#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "app/cOpenPanel.h"
#include "app/gtk/gtkOpenPanel.h"
#include "app/platform.h"
#include "app/gtk/gtkInterface.h"
#include "tests/app/gui/guiTestSupport.h"

namespace {
struct cPanelEnd {
    int calls = 0;
    int result = -1;
};

void panelDone(void* context, cOpenPanel*, int result) {
    cPanelEnd* end = static_cast<cPanelEnd*>(context);
    end->calls++;
    end->result = result;
}

gboolean setFlag(gpointer flag) {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
}

// Keeps the time of the dialog's first answer.
void noteAnswer(GtkDialog*, gint, gpointer time) {
    gint64* answeredAt = static_cast<gint64*>(time);
    if (*answeredAt == 0) *answeredAt = g_get_monotonic_time();
}

// Runs the main loop for the given time.
void runFor(guint milliseconds) {
    bool elapsed = false;
    g_timeout_add(milliseconds, setFlag, &elapsed);
    while (!elapsed) g_main_context_iteration(nullptr, TRUE);
}

// A shown main window with the chooser on it, a file chosen; skips the test without a display.
class OpenPanelGui : public ::testing::Test {
protected:
    void SetUp() override {
        if (!guitest::startGtk()) GTEST_SKIP() << "no X display";
        gchar* dir = g_dir_make_tmp("kivo-panel-XXXXXX", nullptr);
        ASSERT_NE(dir, nullptr);
        folder = dir;
        g_free(dir);
        file = folder + "/document.pdf";
        ASSERT_TRUE(g_file_set_contents(file.c_str(), "%PDF-1.4\n", -1, nullptr));
        mainWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(mainWindow), 400, 300);
        gtk_widget_show(mainWindow);
        window.nativeHandle = mainWindow;
        panel.completion = panelDone;
        panel.completionContext = &end;
        gtkBeginOpenPanel(&panel, &window);
        chooser = GTK_WIDGET(panel.nativeHandle);
        ASSERT_NE(chooser, nullptr);
        // The chooser loads the folder before it takes the file.
        for (int tries = 0; tries < 100 && !guitest::chooseFile(chooser, file); tries++) runFor(50);
        ASSERT_TRUE(guitest::chooseFile(chooser, file));
    }

    void TearDown() override {
        gtkDropOpenPanelAnswer();
        gtkCloseOpenPanel(&panel);
        if (mainWindow) gtk_widget_destroy(mainWindow);
        if (!file.empty()) std::remove(file.c_str());
        if (!folder.empty()) g_rmdir(folder.c_str());
    }

    std::string folder;
    std::string file;
    GtkWidget* mainWindow = nullptr;
    GtkWidget* chooser = nullptr;
    cWindow window;
    cOpenPanel panel;
    cPanelEnd end;
};

TEST_F(OpenPanelGui, TheFirstAnswerStandsAgainstASecondBeforeTheRedraw) {
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    runFor(1000);
    EXPECT_EQ(end.calls, 1);
    EXPECT_EQ(end.result, kPanelOkButton);
    EXPECT_EQ(panel.path(), file);
    EXPECT_EQ(panel.nativeHandle, nullptr);
}

TEST_F(OpenPanelGui, TheAnsweredDialogIsGoneBeforeTheNextEvent) {
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    // One turn of the main loop runs only what is due at the highest priority: not yet the events, nor the
    // redraw that the sequence waits for.
    g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(panel.nativeHandle, nullptr);
    EXPECT_EQ(end.calls, 0);
    runFor(1000);
    EXPECT_EQ(end.calls, 1);
    EXPECT_EQ(end.result, kPanelOkButton);
}

// The double click itself: the chooser reports the activated file, the dialog presses its open button for a
// quarter second; the open runs once. The dialog answers for the activated file at once, not when the
// button's quarter second is over (150 ms leaves room for a slow machine, as under the sanitizers with whole
// allocation stacks recorded, where the answer takes about 25 ms).
TEST_F(OpenPanelGui, AnActivatedFileAnswersOnce) {
    const gint64 kAnswerLimit = 150;  // milliseconds
    GtkWidget* widget = guitest::findChild(chooser, GTK_TYPE_FILE_CHOOSER_WIDGET);
    ASSERT_NE(widget, nullptr);
    gint64 answeredAt = 0;
    g_signal_connect(chooser, "response", G_CALLBACK(noteAnswer), &answeredAt);
    gint64 activatedAt = g_get_monotonic_time();
    g_signal_emit_by_name(widget, "file-activated");
    EXPECT_EQ(end.calls, 0);  // the open runs from the main loop, after the redraw
    runFor(1000);
    ASSERT_NE(answeredAt, 0);
    gint64 taken = (answeredAt - activatedAt) / 1000;
    std::printf("the dialog answered %lld ms after the file was activated\n", static_cast<long long>(taken));
    EXPECT_LE(taken, kAnswerLimit) << "the answer waited for the open button";
    EXPECT_EQ(end.calls, 1);
    EXPECT_EQ(end.result, kPanelOkButton);
    EXPECT_EQ(panel.path(), file);
}
}  // namespace
