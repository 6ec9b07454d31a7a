// cTextField: a one-line or multi-line text field. The shell sets and reads its text; a masked field
// shows the typed characters as bullets (the password prompt).
#pragma once

#include <string>

class cTextField {
public:
    void* nativeHandle = nullptr;  // the backend's widget
    std::string text;              // UTF-8
    bool masked = false;
    int frameWidth = 0;
    int frameHeight = 0;

    cTextField();
    cTextField(int width, int height);

    void setStringValue(const std::string& value);
    // The text as it stands now (what the user typed, for an editable field).
    std::string stringValue();
};
