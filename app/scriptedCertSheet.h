// What the scripted backend records of the signature-information sheet: the sheet beginning on a window
// and ending, and every run of the certificate viewer with the certificates it showed. The controls' own
// objects (cells, fields, button) hold what the sheet shows; the recorded events join the scripted
// platform's event log: "sheet" (text "begin" or "end") and "viewer" (text: the number of certificates).
#pragma once

#include <string>
#include <vector>

class cCertPanel;
class cScriptedPlatform;
class cWindow;

class cScriptedCertSheet {
public:
    cScriptedPlatform* script = nullptr;
    int begun = 0;
    int ended = 0;
    cCertPanel* shownPanel = nullptr;  // the sheet while it is shown
    cWindow* parentWindow = nullptr;   // the window it was shown on last
    std::vector<std::vector<std::string>> viewerRuns;  // each run: the DER bytes of its certificates

    // Fills the sheet's entries of the platform table (after script->install()).
    void install(cScriptedPlatform* platform);
};
