// The platform layer: everything the shell needs from the desktop, behind one table of functions that a
// backend fills at start (the GTK backend for the application, the scripted backend for tests).
// The shell's objects (windows, text fields, web views, toolbar items, panels, alerts) are plain classes
// of their own; each carries a handle to the backend's widget, and the table's functions act on them.
#pragma once

#include <string>

class cAlert;
class cButton;
class cButtonCell;
class cCertPanel;
class cCertificateArray;
class cOpenPanel;
class cTextField;
class cToolbarItem;
class cWebView;

// The main window: parent of the open panel and of every sheet.
class cWindow {
public:
    void* nativeHandle = nullptr;  // the backend's window
};

struct cPlatform {
    // The value of a key of the application's information list ("" when the key is missing).
    std::string (*infoValue)(const char* key) = nullptr;
    // The user's private temporary folder, which the update package is downloaded into: one that only the
    // user can write (the GTK backend's is app/packageFolder.h's packageFolder); empty when there is none.
    std::string (*temporaryDirectory)() = nullptr;
    // Hands a file to the system, which opens it with the application associated with it.
    bool (*openWithSystem)(const char* path) = nullptr;
    // Opens a link that the user clicked in a page in the user's browser (the page itself never leaves).
    bool (*openLink)(const char* uri) = nullptr;

    // Shows the open panel as a sheet on the window; the panel later calls its completion handler once.
    void (*beginOpenPanel)(cOpenPanel* panel, cWindow* window) = nullptr;
    void (*closeOpenPanel)(cOpenPanel* panel) = nullptr;

    // Runs an application-modal alert; returns 1000 for the first button, 1001 for the second, and so on
    // (any other value when the alert ended otherwise). An accessory text field receives the typed text.
    int (*runAlert)(cAlert* alert) = nullptr;

    // A text field's text changed in the shell (show it), or is about to be read (fetch what was typed).
    void (*showFieldText)(cTextField* field) = nullptr;
    void (*fetchFieldText)(cTextField* field) = nullptr;

    // Replaces a web view's content with an HTML text (UTF-8, no base URL); the load finishes later.
    void (*loadHtml)(cWebView* view, const char* html) = nullptr;
    // The web view's own print action, with the standard print panel.
    void (*printView)(cWebView* view) = nullptr;
    // A print operation for the view's whole loaded document with the shared print settings: shows the
    // print panel first and runs to its end before returning.
    void (*runPrintOperation)(cWebView* view) = nullptr;

    // The main window's close, asked for while an open sequence runs: the backend keeps the request instead of
    // acting on it then (a modal alert would swallow it). The open sequence asks for it before each step and
    // stops once it is there; a certificate transfer asks for it every 100 ms (the sequence hands it to the
    // transport). closeWindow closes the main window as the user's close does; the application then ends.
    bool (*closeRequested)() = nullptr;
    void (*closeWindow)() = nullptr;

    // A toolbar item's enabled state changed.
    void (*showToolbarItem)(cToolbarItem* item) = nullptr;

    // The signature-information sheet: shown as a sheet on the window, modal for it, until endSheet
    // ends it and takes it off the screen.
    void (*beginSheet)(cCertPanel* panel, cWindow* window) = nullptr;
    void (*endSheet)(cCertPanel* panel) = nullptr;
    // A radio cell's enabled or on/off state, or a button's enabled state, changed in the shell.
    void (*showButtonCell)(cButtonCell* cell) = nullptr;
    void (*showButton)(cButton* button) = nullptr;
    // Runs the certificate viewer modally on the certificates until the user closes it.
    void (*runCertificateViewer)(const cCertificateArray* certificates) = nullptr;
};

extern cPlatform gPlatform;

// The application's information list: "CFBundleShortVersionString" is the project's version from the
// build. Backends answer infoValue with it.
std::string bundleInfoValue(const char* key);

// Path helpers of the platform layer.
std::string appendPathComponent(const std::string& directory, const char* component);
