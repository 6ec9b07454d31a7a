#include "util/cList.h"

cList::cList() {}

cList::~cList() { clear(); }

void cList::clear() {
    cListNode* node = listHead;
    while (node) {
        cListNode* next = node->nodeNext;
        delete node;
        node = next;
    }
    listHead = nullptr;
    listCount = 0;
}

bool cList::append(void* item) { return append(item, 0); }

bool cList::append(void* item, int len) {
    cListNode* node = new cListNode;
    node->nodeData = item;
    node->nodeLen = len;
    if (!listHead) {
        listHead = node;
    } else {
        cListNode* last = listHead;
        while (last->nodeNext) last = last->nodeNext;
        last->nodeNext = node;
        node->nodePrev = last;
    }
    listCount++;
    return true;
}

bool cList::removeAt(int index) {
    if (index < 0 || index >= listCount) return false;
    cListNode* node = nodeAt(index);
    if (!node) return false;
    if (node->nodePrev) node->nodePrev->nodeNext = node->nodeNext;
    if (node->nodeNext) node->nodeNext->nodePrev = node->nodePrev;
    if (node == listHead) listHead = node->nodeNext;
    delete node;
    listCount--;
    return true;
}

cListNode* cList::nodeAt(int index) const {
    cListNode* node = listHead;
    for (int i = 0; i < index && node; i++) node = node->nodeNext;
    return node;
}
