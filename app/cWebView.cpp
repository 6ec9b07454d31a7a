/*
 * Keeps a web view's state in the shell. Loading stores the HTML and hands it to the backend. Both
 * print calls go to backend hooks. The backend's load-finished report reaches the view's delegate,
 * if one is set.
 */
#include "app/cWebView.h"

#include "app/platform.h"

void cWebView::loadHtmlString(const std::string& text) {
    html = text;
    // The backend gets a pointer into the stored html member, which stays valid until the next
    // load replaces it.
    if (gPlatform.loadHtml) gPlatform.loadHtml(this, html.c_str());
}

void cWebView::setFrameLoadDelegate(cLoadFinishedFn delegate, void* target) {
    loadDelegate = delegate;
    loadDelegateTarget = target;
}

void cWebView::print() {
    if (gPlatform.printView) gPlatform.printView(this);
}

void cWebView::runPrintOperation() {
    if (gPlatform.runPrintOperation) gPlatform.runPrintOperation(this);
}

void cWebView::reportLoadFinished() {
    if (loadDelegate) loadDelegate(loadDelegateTarget, this);
}
