// cOpenPanel: a panel for choosing one existing file of the allowed types, shown as a sheet on a window.
// Its completion handler is called once, later, with 1 when a file was chosen.
#pragma once

#include <string>
#include <vector>

class cOpenPanel;
class cWindow;

typedef void (*cPanelDoneFn)(void* context, cOpenPanel* panel, int result);

class cOpenPanel {
public:
    void* nativeHandle = nullptr;  // the backend's dialog
    std::vector<std::string> allowedFileTypes;
    std::string chosenPath;        // full file-system path of the chosen file
    cPanelDoneFn completion = nullptr;
    void* completionContext = nullptr;

    void setAllowedFileTypes(const std::vector<std::string>& types) { allowedFileTypes = types; }
    void beginSheetModalForWindow(cWindow* window, cPanelDoneFn handler, void* context);
    const std::string& path() const { return chosenPath; }
    void close();
    // Called by the backend when the panel has ended.
    void finish(int result);
};

const int kPanelOkButton = 1;
