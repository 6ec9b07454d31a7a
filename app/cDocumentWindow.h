// cDocumentWindow: the main window's objects as the shell sees them, whatever backend shows them: the
// application delegate, the document object, the status line, the page view, the hidden print view and the
// toolbar items, with the document's outlets, actions and toolbar validation connected.
#pragma once

#include "app/AppDelegate.h"
#include "app/MainDoc.h"
#include "app/cTextField.h"
#include "app/cToolbarItem.h"
#include "app/cWebView.h"
#include "app/platform.h"

class cDocumentWindow {
public:
    AppDelegate delegate;
    MainDoc doc;
    cWindow window;
    cTextField resultBox;
    cWebView htmlView;
    cWebView htmlPrint;
    cToolbarItem btnViewCert{"kivo.viewCert", "檢視簽章資訊"};
    cToolbarItem btnOpenKivo{"kivo.openKivo", "開啟檔案"};
    cToolbarItem btnBack{"kivo.back", "上一頁"};
    cToolbarItem btnForward{"kivo.forward", "下一頁"};
    cToolbarItem btnPrintPage{"kivo.printPage", "列印本頁"};
    // The print-all control. The document's validation disables every item but its five outlets: the window
    // enables it exactly as the print-page item, while a document with pages is shown.
    cToolbarItem btnPrintAll{"kivo.printAll", "列印全部"};
    cToolbar toolbar;  // every item of the toolbar, in toolbar order, validated by the window

    // The toolbar's validator: the print-all control follows the print-page item; every other item is the
    // document's to validate.
    static bool validateItem(void* window, cToolbarItem* item);

    cDocumentWindow();
    cDocumentWindow(const cDocumentWindow&) = delete;
    cDocumentWindow& operator=(const cDocumentWindow&) = delete;
};
