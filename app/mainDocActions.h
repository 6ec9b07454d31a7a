// Adapters that let toolbar items and controls send MainDoc's actions, and let the toolbar ask MainDoc
// to validate its items. The target is the MainDoc.
#pragma once

class cToolbarItem;
class cWebView;

void mainDocOpenKivo(void* doc, void* sender);
void mainDocBack(void* doc, void* sender);
void mainDocForward(void* doc, void* sender);
void mainDocPrintPage(void* doc, void* sender);
void mainDocPrintAll(void* doc, void* sender);
bool mainDocValidateItem(void* doc, cToolbarItem* item);
void mainDocLoadFinished(void* doc, cWebView* view);
