/*
 * Records the signature sheet's platform calls for tests: install points the sheet entries of the
 * table here, and each call updates the counters, the shown panel and window, or the viewer runs,
 * then logs an event.
 */
#include "app/scriptedCertSheet.h"

#include "app/cCertPanel.h"
#include "app/cCertificate.h"
#include "app/platform.h"
#include "app/scriptedPlatform.h"

namespace {
// Set by install; every entry dereferences it, so the entries must not run before install.
cScriptedCertSheet* gSheet = nullptr;

void record(const char* kind, const std::string& text) {
    // Events go to the log only when install was given a scripted platform; the counters change
    // either way.
    if (gSheet->script) gSheet->script->events.push_back({kind, "", text});
}

void beginSheet(cCertPanel* panel, cWindow* window) {
    gSheet->begun++;
    gSheet->shownPanel = panel;
    gSheet->parentWindow = window;
    record("sheet", "begin");
}

void endSheet(cCertPanel*) {
    gSheet->ended++;
    gSheet->shownPanel = nullptr;
    record("sheet", "end");
}

void showButtonCell(cButtonCell*) {}

void showButton(cButton*) {}

void runCertificateViewer(const cCertificateArray* certificates) {
    std::vector<std::string> run;
    for (const cCertificate* certificate : certificates->items) {
        // The DER is copied by its length, so zero bytes inside it are kept.
        run.emplace_back(certificate->der.bytesBuf ? certificate->der.bytesBuf : "", certificate->der.bytesLen);
    }
    gSheet->viewerRuns.push_back(run);
    record("viewer", std::to_string(run.size()));
}
}  // namespace

void cScriptedCertSheet::install(cScriptedPlatform* platform) {
    gSheet = this;
    script = platform;
    gPlatform.beginSheet = beginSheet;
    gPlatform.endSheet = endSheet;
    gPlatform.showButtonCell = showButtonCell;
    gPlatform.showButton = showButton;
    gPlatform.runCertificateViewer = runCertificateViewer;
}
