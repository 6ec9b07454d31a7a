/*
 * Connects the window's member objects to each other. The document gets pointers to the status
 * field, both web views, five toolbar items and the window that carries its sheets. Each toolbar
 * item but the view-signature one gets a document action, with the document as target. The toolbar
 * is validated through validateItem. Copying is deleted, so these pointers never refer to another
 * window's members.
 */
#include "app/cDocumentWindow.h"

#include "app/mainDocActions.h"

namespace {
void setAction(cToolbarItem* item, cActionFn action, void* target) {
    item->action = action;
    item->target = target;
}
}  // namespace

cDocumentWindow::cDocumentWindow() {
    htmlView.name = "htmlView";
    htmlPrint.name = "htmlPrint";
    doc.resultBox = &resultBox;
    doc.htmlView = &htmlView;
    doc.htmlPrint = &htmlPrint;
    doc.btnPrintPage = &btnPrintPage;
    doc.btnViewCert = &btnViewCert;
    doc.btnBack = &btnBack;
    doc.btnForward = &btnForward;
    doc.btnOpenKivo = &btnOpenKivo;
    doc.windowForSheet = &window;
    delegate.window = &window;
    // The view-signature item's action is the delegate's, connected with the signature-information sheet.
    setAction(&btnOpenKivo, mainDocOpenKivo, &doc);
    setAction(&btnBack, mainDocBack, &doc);
    setAction(&btnForward, mainDocForward, &doc);
    setAction(&btnPrintPage, mainDocPrintPage, &doc);
    setAction(&btnPrintAll, mainDocPrintAll, &doc);
    toolbar.items = {&btnViewCert, &btnOpenKivo, &btnBack, &btnForward, &btnPrintPage, &btnPrintAll};
    toolbar.validator = validateItem;
    toolbar.validatorTarget = this;
}

bool cDocumentWindow::validateItem(void* target, cToolbarItem* item) {
    cDocumentWindow* window = static_cast<cDocumentWindow*>(target);
    // The document validates only its own outlets, so the print-all item is asked about as if it
    // were the print-page item and is enabled exactly when that one is.
    if (item == &window->btnPrintAll) item = &window->btnPrintPage;
    return mainDocValidateItem(&window->doc, item);
}
