/*
 * Splits a decoded SEQUENCE into list items, each pointing at one child's full encoding in the
 * caller's buffer; getItem copies one item out.
 */
#include "util/cDerName.h"

cDerName::cDerName() {}

cDerName::~cDerName() {
    items.clear();
    content.clear();
    valueData = nullptr;
    valueLen = 0;
}

bool cDerName::decode(const char* data, int len, int tag, int cls) {
    items.clear();
    if (!data || len < 0) return false;
    if (!cDerAny::decode(data, len, tag, static_cast<uint32_t>(cls))) return false;
    readPos = 0;
    const char* start = nullptr;
    int childLen = 0;
    while (nextChild(&start, &childLen)) items.append(const_cast<char*>(start), childLen);
    return readPos == valueLen;
}

bool cDerName::getItem(int index, cDerBlob* out) const {
    if (!out) return false;
    out->clear();
    cListNode* node = items.nodeAt(index);
    if (!node) return false;
    return out->set(node->nodeData, node->nodeLen);
}
