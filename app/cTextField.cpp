/*
 * Keeps a field's text in the shell. Setting the text pushes it to the backend, and reading first
 * pulls the backend's current text in, each only when that platform hook is set.
 */
#include "app/cTextField.h"

#include "app/platform.h"

cTextField::cTextField() {}

cTextField::cTextField(int width, int height) : frameWidth(width), frameHeight(height) {}

void cTextField::setStringValue(const std::string& value) {
    text = value;
    if (gPlatform.showFieldText) gPlatform.showFieldText(this);
}

std::string cTextField::stringValue() {
    if (gPlatform.fetchFieldText) gPlatform.fetchFieldText(this);
    return text;
}
