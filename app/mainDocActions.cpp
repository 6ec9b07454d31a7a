/*
 * Each adapter casts the untyped target back to MainDoc and calls the matching member, so toolbar
 * items, controls and web views can hold a plain function and a void pointer instead of a MainDoc.
 */
#include "app/mainDocActions.h"

#include "app/MainDoc.h"

void mainDocOpenKivo(void* doc, void* sender) { static_cast<MainDoc*>(doc)->onOpenKivo(sender); }
void mainDocBack(void* doc, void* sender) { static_cast<MainDoc*>(doc)->onBack(sender); }
void mainDocForward(void* doc, void* sender) { static_cast<MainDoc*>(doc)->onForward(sender); }
void mainDocPrintPage(void* doc, void* sender) { static_cast<MainDoc*>(doc)->onPrintPage(sender); }
void mainDocPrintAll(void* doc, void* sender) { static_cast<MainDoc*>(doc)->onPrintAll(sender); }

bool mainDocValidateItem(void* doc, cToolbarItem* item) {
    return static_cast<MainDoc*>(doc)->validateToolbarItem(item);
}

void mainDocLoadFinished(void* doc, cWebView* view) { static_cast<MainDoc*>(doc)->webViewDidFinishLoad(view); }
