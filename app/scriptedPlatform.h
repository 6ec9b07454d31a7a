// The scripted backend: answers the open panel and the alerts from a script and records what the shell
// showed (status line, alerts with their buttons, loaded HTML, print requests, files handed to the system),
// in one ordered event log. Loads and panel completions wait in a queue until runEventLoop delivers them,
// as a real event loop would.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

class cOpenPanel;
class cTextField;
class cWebView;

// One recorded event. kind: "panel", "alert", "status", "field", "load", "print", "printOperation",
// "openFile", "openLink", "close" (the main window closed); view: the web view's name for loads and prints; text: what was shown.
struct cScriptedEvent {
    std::string kind;
    std::string view;
    std::string text;
};

struct cScriptedAlert {
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;
    bool warningStyle = false;
    bool hasTextField = false;
    bool fieldMasked = false;
    int fieldWidth = 0;
    int fieldHeight = 0;
    std::string fieldInitialText;
    int answer = 0;
};

struct cAlertAnswer {
    int button;         // the value runAlert returns (1000 for the first button)
    std::string typed;  // typed into the accessory text field, if there is one
    bool askClose = false;  // the user asked for the main window's close while the alert was shown
};

class cScriptedPlatform {
public:
    // The script. A panel answer is the chosen path, or kCancel for a panel that ends without a file.
    static const char* const kCancel;
    std::deque<std::string> panelAnswers;
    std::deque<cAlertAnswer> alertAnswers;
    std::string version;        // the application version ("" for the build's own)
    std::string tempDirectory;  // the temporary directory
    cTextField* statusField = nullptr;  // the field whose text is recorded as "status"
    // The user asked for the main window's close while an open ran (the request the backend keeps).
    bool closeAsked = false;
    // When set, the close counts as asked from the first check at which this answers true (a close that
    // arrives while a step runs, seen by the step's own checks).
    std::function<bool()> closeAskedWhen;

    // What was shown.
    std::vector<cScriptedEvent> events;
    std::vector<cScriptedAlert> alerts;
    int unexpected = 0;  // panels and alerts that the script had no answer for

    // Makes this object the platform (one at a time).
    void install();
    void uninstall();
    // Delivers queued panel completions and finished loads until none is left.
    void runEventLoop();
    // The texts of the events of one kind (and of one web view, when view is given), in order.
    std::vector<std::string> eventTexts(const std::string& kind, const std::string& view = "") const;

    std::deque<cOpenPanel*> pendingPanels;
    std::deque<cWebView*> pendingLoads;  // a view appears once: a new load supersedes its pending one
};
