/*
 * A toolbar item's perform goes to its action, and an enable change is shown through the backend.
 * The toolbar asks its validator about each item and enables every item when it has none.
 */
#include "app/cToolbarItem.h"

#include "app/platform.h"

cToolbarItem::cToolbarItem(const std::string& identifier, const std::string& itemLabel)
    : itemIdentifier(identifier), label(itemLabel) {}

void cToolbarItem::perform() {
    if (action) action(target, this);
}

void cToolbarItem::setEnabled(bool value) {
    enabled = value;
    if (gPlatform.showToolbarItem) gPlatform.showToolbarItem(this);
}

void cToolbar::validateVisibleItems() {
    for (cToolbarItem* item : items) item->setEnabled(validator ? validator(validatorTarget, item) : true);
}
