// cWebView: a view that shows one HTML text. It runs no script and never leaves the loaded page; a
// finished load is reported to the view's load delegate.
#pragma once

#include <string>

class cWebView;

typedef void (*cLoadFinishedFn)(void* target, cWebView* view);

class cWebView {
public:
    void* nativeHandle = nullptr;  // the backend's widget
    std::string name;              // for logs and tests: "htmlView", "htmlPrint"
    std::string html;              // the HTML text loaded last
    cLoadFinishedFn loadDelegate = nullptr;
    void* loadDelegateTarget = nullptr;

    // Replaces the content with the HTML text (no base URL); the load completes later.
    void loadHtmlString(const std::string& text);
    void setFrameLoadDelegate(cLoadFinishedFn delegate, void* target);
    // The view's own print action, with the standard print panel.
    void print();
    // A print operation for the whole loaded document that shows the print panel and runs to its end.
    void runPrintOperation();
    // Called by the backend when a load has finished.
    void reportLoadFinished();
};
