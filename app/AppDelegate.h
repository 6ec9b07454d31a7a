// AppDelegate: the application object's delegate. It keeps no document state of its own; closing the
// last window quits the application. The signature-information sheet's controls are its outlets.
#pragma once

class cTextField;
class cWindow;

class AppDelegate {
public:
    cWindow* window = nullptr;             // outlet: the main window
    cTextField* resultMessage = nullptr;   // outlet; no operation uses it
    cTextField* timeStamp = nullptr;       // outlet: the sheet's signing-time field
    cTextField* signature = nullptr;       // outlet: the sheet's signature-information field
    cTextField* serial = nullptr;          // outlet: the sheet's serial-number field

    AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    void applicationDidFinishLaunching() {}
    void applicationWillTerminate() {}
    bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
};
