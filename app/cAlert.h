// cAlert: an application-modal alert: a message text, an optional informative text, buttons in the order
// added (the first ends the alert with 1000) and an optional text-field accessory.
#pragma once

#include <string>
#include <vector>

class cTextField;

class cAlert {
public:
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;
    bool warningStyle = false;
    cTextField* accessory = nullptr;  // not owned

    void setMessageText(const std::string& text) { messageText = text; }
    void setInformativeText(const std::string& text) { informativeText = text; }
    void addButtonWithTitle(const std::string& title) { buttons.push_back(title); }
    void setAccessoryView(cTextField* field) { accessory = field; }
    // Runs the alert modally; 1000 when the first button ended it.
    int runModal();
};

// The first button's return value.
const int kAlertFirstButtonReturn = 1000;
