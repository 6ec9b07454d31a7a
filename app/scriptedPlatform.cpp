/*
 * Implements the scripted backend through one global object that install points the platform table
 * at. Panels and loads are not finished when they begin: they wait in pendingPanels and
 * pendingLoads until runEventLoop delivers them. Alerts are answered at once from alertAnswers.
 * The close request is one flag that alerts and closeAskedWhen set, closeRequested reads and
 * closeWindow clears.
 */
#include "app/scriptedPlatform.h"

#include <algorithm>

#include "app/cAlert.h"
#include "app/cOpenPanel.h"
#include "app/cTextField.h"
#include "app/cToolbarItem.h"
#include "app/cWebView.h"
#include "app/platform.h"

const char* const cScriptedPlatform::kCancel = "<cancel>";

namespace {
// Set by install; every entry dereferences it.
cScriptedPlatform* gScript = nullptr;

void record(const char* kind, const std::string& view, const std::string& text) {
    gScript->events.push_back({kind, view, text});
}

std::string infoValue(const char* key) {
    std::string value = bundleInfoValue(key);
    // The script's version replaces only a value the build knows, so an unknown key still gives ""
    // when version is set.
    if (!value.empty() && !gScript->version.empty()) return gScript->version;
    return value;
}

std::string temporaryDirectory() { return gScript->tempDirectory; }

bool openWithSystem(const char* path) {
    record("openFile", "", path);
    return true;
}

bool openLink(const char* uri) {
    record("openLink", "", uri);
    return true;
}

void beginOpenPanel(cOpenPanel* panel, cWindow*) {
    std::string types;
    // Types are joined with commas, e.g. {"a","b"} is recorded as "a,b".
    for (const std::string& type : panel->allowedFileTypes) types += (types.empty() ? "" : ",") + type;
    record("panel", "", types);
    gScript->pendingPanels.push_back(panel);
}

void closeOpenPanel(cOpenPanel*) {}

int runAlert(cAlert* alert) {
    cScriptedAlert shown;
    shown.messageText = alert->messageText;
    shown.informativeText = alert->informativeText;
    shown.buttons = alert->buttons;
    shown.warningStyle = alert->warningStyle;
    if (alert->accessory) {
        shown.hasTextField = true;
        shown.fieldMasked = alert->accessory->masked;
        shown.fieldWidth = alert->accessory->frameWidth;
        shown.fieldHeight = alert->accessory->frameHeight;
        shown.fieldInitialText = alert->accessory->text;
    }
    // Stays -1 when the script has no answer left, a value that is not any button's.
    int answer = -1;
    if (gScript->alertAnswers.empty()) {
        gScript->unexpected++;
    } else {
        answer = gScript->alertAnswers.front().button;
        if (alert->accessory) alert->accessory->text = gScript->alertAnswers.front().typed;
        // The close stands for one the user asked for while the alert was up; the shell sees it
        // only at its next closeRequested.
        if (gScript->alertAnswers.front().askClose) gScript->closeAsked = true;
        gScript->alertAnswers.pop_front();
    }
    shown.answer = answer;
    gScript->alerts.push_back(shown);
    std::string buttons;
    // The message followed by each button after a bar, e.g. "Open?|OK|Cancel".
    for (const std::string& button : alert->buttons) buttons += "|" + button;
    record("alert", "", alert->messageText + buttons);
    return answer;
}

void showFieldText(cTextField* field) {
    record(field == gScript->statusField ? "status" : "field", "", field->text);
}

void fetchFieldText(cTextField*) {}

void loadHtml(cWebView* view, const char* html) {
    record("load", view->name, html);
    std::deque<cWebView*>& pending = gScript->pendingLoads;
    // A view already waiting is not queued again, so two loads before runEventLoop report one
    // finish.
    if (std::find(pending.begin(), pending.end(), view) == pending.end()) pending.push_back(view);
}

void printView(cWebView* view) { record("print", view->name, view->html); }

void runPrintOperation(cWebView* view) { record("printOperation", view->name, view->html); }

void showToolbarItem(cToolbarItem*) {}

bool closeRequested() {
    // Once closeAskedWhen answers true the flag sticks, and the predicate is not called again
    // until closeWindow clears it.
    if (!gScript->closeAsked && gScript->closeAskedWhen && gScript->closeAskedWhen()) gScript->closeAsked = true;
    return gScript->closeAsked;
}

void closeWindow() {
    gScript->closeAsked = false;
    record("close", "", "");
}
}  // namespace

void cScriptedPlatform::install() {
    gScript = this;
    gPlatform.infoValue = infoValue;
    gPlatform.temporaryDirectory = temporaryDirectory;
    gPlatform.openWithSystem = openWithSystem;
    gPlatform.openLink = openLink;
    gPlatform.beginOpenPanel = beginOpenPanel;
    gPlatform.closeOpenPanel = closeOpenPanel;
    gPlatform.runAlert = runAlert;
    gPlatform.showFieldText = showFieldText;
    gPlatform.fetchFieldText = fetchFieldText;
    gPlatform.loadHtml = loadHtml;
    gPlatform.printView = printView;
    gPlatform.runPrintOperation = runPrintOperation;
    gPlatform.showToolbarItem = showToolbarItem;
    gPlatform.closeRequested = closeRequested;
    gPlatform.closeWindow = closeWindow;
}

void cScriptedPlatform::uninstall() {
    if (gScript == this) {
        // Only the installed object resets the table, the sheet's entries too, to null;
        // uninstalling any other object changes nothing.
        gPlatform = cPlatform();
        gScript = nullptr;
    }
}

void cScriptedPlatform::runEventLoop() {
    // Bounded: a finished load may start another load, but never without end.
    for (int round = 0; round < 1000; round++) {
        // Panels go before loads, one item per round, so a load that a finished load starts is
        // delivered in a later round.
        if (!pendingPanels.empty()) {
            cOpenPanel* panel = pendingPanels.front();
            pendingPanels.pop_front();
            int result = 0;
            if (panelAnswers.empty()) {
                unexpected++;
            } else {
                std::string answer = panelAnswers.front();
                panelAnswers.pop_front();
                // kCancel and a missing answer both finish with result 0 and leave chosenPath as
                // it was.
                if (answer != kCancel) {
                    panel->chosenPath = answer;
                    result = kPanelOkButton;
                }
            }
            panel->finish(result);
        } else if (!pendingLoads.empty()) {
            cWebView* view = pendingLoads.front();
            pendingLoads.pop_front();
            view->reportLoadFinished();
        } else {
            // Returns once both queues are empty; after 1000 rounds it also returns, possibly with
            // items still queued.
            return;
        }
    }
}

std::vector<std::string> cScriptedPlatform::eventTexts(const std::string& kind, const std::string& view) const {
    std::vector<std::string> texts;
    for (const cScriptedEvent& event : events) {
        // An empty view matches every event, e.g. eventTexts("load") gives every load's HTML in
        // order.
        if (event.kind == kind && (view.empty() || event.view == view)) texts.push_back(event.text);
    }
    return texts;
}
