// cToolbarItem and cToolbar: toolbar items identified by an item identifier, enabled or disabled by the
// validator of their target each time the toolbar is validated.
#pragma once

#include <string>
#include <vector>

class cToolbarItem;

typedef void (*cActionFn)(void* target, void* sender);
typedef bool (*cValidateFn)(void* target, cToolbarItem* item);

class cToolbarItem {
public:
    void* nativeHandle = nullptr;  // the backend's widget
    std::string itemIdentifier;
    std::string label;
    bool enabled = true;
    cActionFn action = nullptr;
    void* target = nullptr;

    cToolbarItem(const std::string& identifier, const std::string& itemLabel);
    // Sends the item's action to its target, the item as sender.
    void perform();
    void setEnabled(bool value);
};

class cToolbar {
public:
    std::vector<cToolbarItem*> items;  // not owned
    cValidateFn validator = nullptr;   // the validator of the items' target
    void* validatorTarget = nullptr;

    // Asks the validator for every item and applies the answer; without a validator every item is enabled.
    void validateVisibleItems();
};
