#include "app/cOpenPanel.h"

#include "app/platform.h"

void cOpenPanel::beginSheetModalForWindow(cWindow* window, cPanelDoneFn handler, void* context) {
    completion = handler;
    completionContext = context;
    if (gPlatform.beginOpenPanel) gPlatform.beginOpenPanel(this, window);
}

void cOpenPanel::close() {
    if (gPlatform.closeOpenPanel) gPlatform.closeOpenPanel(this);
}

void cOpenPanel::finish(int result) {
    // The handler may delete the panel: nothing of it is touched after the call.
    cPanelDoneFn handler = completion;
    void* context = completionContext;
    completion = nullptr;
    if (handler) handler(context, this, result);
}
