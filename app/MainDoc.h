// MainDoc: the document object of the main window. It owns the bytes of the opened PDF file, drives one
// verification from the open action to the status line, shows the current page's HTML, pages back and
// forward, validates the toolbar and prints one page or all pages. It meets the verification engine only
// through the engine's functions and its process-wide document state.
#pragma once

#include <string>

#include "util/cBytes.h"

class cOpenPanel;
class cTextField;
class cToolbarItem;
class cWebView;
class cWindow;

// The error that the document-architecture overrides report.
struct cDocError {
    std::string domain;
    int code = 0;
};

class MainDoc {
public:
    int kivoPages = 0;               // pages of the verified document; 0 while none is shown
    int currentPage = 0;             // index of the page shown
    cTextField* resultBox = nullptr;  // outlet: the status line
    std::string pdfFileName;         // full path of the chosen file; "" after a reset
    cWebView* htmlView = nullptr;     // outlet: the current page
    cWebView* htmlPrint = nullptr;    // outlet: the joined pages for printing all of them
    cToolbarItem* btnPrintPage = nullptr;
    cToolbarItem* btnViewCert = nullptr;
    cToolbarItem* btnBack = nullptr;
    cToolbarItem* btnForward = nullptr;
    cToolbarItem* btnOpenKivo = nullptr;
    cBytes pdfBytes;                 // the whole file as read
    cWindow* windowForSheet = nullptr;  // the window that the open panel is a sheet of

    MainDoc();
    ~MainDoc();
    MainDoc(const MainDoc&) = delete;
    MainDoc& operator=(const MainDoc&) = delete;

    void init();
    void windowControllerDidLoadNib();
    // The document architecture never reads or writes this document: both always fail.
    bool dataOfType(const char* typeName, cBytes* data, cDocError* error);
    bool readFromData(const cBytes& data, const char* typeName, cDocError* error);
    static bool autosavesInPlace() { return true; }

    // pdfBytes without copying (the document keeps ownership), and a copying setter.
    const char* pdfBytesData(int* len) const;
    void setPdfBytes(const cBytes& bytes);

    void showResult(const std::string& outcome);
    void onOpenKivo(void* sender);

    // Page display, navigation and printing.
    void presetCurrentPage(int index);
    void showCurrentPage();
    bool validateToolbarItem(cToolbarItem* item);
    void onBack(void* sender);
    void onForward(void* sender);
    void onPrintPage(void* sender);
    void onPrintAll(void* sender);
    void preparePrintAll();
    void webViewDidFinishLoad(cWebView* view);

    // The open panel's completion: the rest of the open sequence, from the chosen file to the status line.
    void openPanelDidEnd(cOpenPanel* panel, int result);

private:
    cOpenPanel* openPanel = nullptr;  // the panel on show, owned
    std::string panelVersion;         // the version text read at the open action

    void runOpenSteps(std::string* outcome);
    bool askPassword(std::string* message, std::string* outcome);
    void offerUpdate(bool encrypted);
    void finishVerification(bool encrypted, std::string* message, std::string* outcome);
};

// The joined HTML of all pages for printing them as one document (pages 0 .. pageCount - 1).
std::string joinPagesForPrinting(int pageCount);
